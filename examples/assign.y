/* assign.y: one assignment of a sum of products, the worked example of parsedbg. */
%token ID /[a-z]+/
%token NUM /[0-9]+/
%left '+'
%left '*'
%%
stmt : ID '=' expr ;
expr : expr '+' expr
     | expr '*' expr
     | NUM
     | ID
     ;
