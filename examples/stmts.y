/* A small statement language: assignments, print, if/else, while and blocks, over expressions
 * with the usual precedence (unary minus tightest, then * and /, then + and -, then the
 * comparisons, which do not chain). The else goes to the nearest if, settled by precedence
 * (%prec), so the grammar has no conflict left. A statement that goes wrong is skipped up to
 * its ';' by the error token. */
%token ID    /[a-z_][a-z_0-9]*/
%token NUM   /[0-9]+/
%token IF "if" ELSE "else" WHILE "while" PRINT "print"
%token EQ "==" NE "!=" LE "<=" GE ">="

%precedence THEN
%precedence ELSE
%nonassoc '<' '>' EQ NE LE GE
%left '+' '-'
%left '*' '/'
%precedence NEG

%%

program : %empty
        | program stmt
        ;

stmt : ID '=' expr ';'
     | PRINT expr ';'
     | IF '(' expr ')' stmt %prec THEN
     | IF '(' expr ')' stmt ELSE stmt
     | WHILE '(' expr ')' stmt
     | '{' program '}'
     | error ';'
     ;

expr : expr '+' expr
     | expr '-' expr
     | expr '*' expr
     | expr '/' expr
     | expr '<' expr
     | expr '>' expr
     | expr EQ expr
     | expr NE expr
     | expr LE expr
     | expr GE expr
     | '-' expr %prec NEG
     | '(' expr ')'
     | NUM
     | ID
     ;
