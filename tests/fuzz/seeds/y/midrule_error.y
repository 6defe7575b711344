/* Mid-rule actions (with and without a value), the error token, %prec, %nonassoc and
 * %precedence together, for the comparison with bison. */
%token NUM ID
%nonassoc '<' '>'
%left '+' '-'
%left '*'
%precedence UMINUS
%right '^'
%%
input : %empty
      | input line
      ;
line : '\n'
     | exp { print($1); } '\n'
     | ID { $$ = lookup($1); } '=' exp { assign($2, $4); } '\n'
     | error '\n' { yyerrok; }
     ;
exp : NUM
    | ID
    | exp '+' exp | exp '-' exp | exp '*' exp | exp '^' exp
    | exp '<' exp | exp '>' exp
    | '-' exp %prec UMINUS
    | '(' exp ')'
    | '(' error ')'
    | exp '?' exp ':' exp
    ;
