/* The dangling else: in "if (c) if (d) x; else y;" the else may belong to either if. The
 * grammar is ambiguous, so one shift/reduce conflict is left; yacc's rule, shift over reduce,
 * gives the else to the nearest if, as C does. */
%token IF "if" ELSE "else"
%token COND /[a-z][a-z0-9]*/

%%

stmt : IF '(' COND ')' stmt
     | IF '(' COND ')' stmt ELSE stmt
     | COND ';'
     ;
