/* llexpr's grammar as a grammar file, for parsedbg --ll: the statements of expressions that
 * llexpr compiles, without its action symbols. Production 0 ($accept -> stmt) comes first, so
 * llexpr's production n is production n + 1 here; expr_tail and term_tail are llexpr's expr'
 * and term' (a name in a grammar file has no '). The patterns (our addition: bison takes the
 * file without them) give the tokens llexpr's names while they are typed as llexpr reads
 * them: a + b * 3; */
%token PLUS /\+/
%token TIMES /\*/
%token NUM_OR_ID /[a-z_]+|[0-9]+/
%token LP /\(/
%token RP /\)/
%token SEMI /;/
%%
stmt : %empty
     | expr SEMI stmt
     ;
expr : term expr_tail ;
expr_tail : PLUS term expr_tail
          | %empty
          ;
term : factor term_tail ;
term_tail : TIMES factor term_tail
          | %empty
          ;
factor : NUM_OR_ID
       | LP expr RP
       ;
