/* lrexpr.y: lrexpr's grammar as a file for parsedbg: the same tokens, productions and
   precedence, so that parsedbg shifts and reduces as lrexpr does. Production 0 is bison's
   $accept -> e where lrexpr's is s -> e. The patterns are our addition: take them out to give
   the file to bison. */
%token ID /[a-z]+/
%token NUM /[0-9]+/
%token PLUS /\+/
%token STAR /\*/
%token LP /\(/
%token RP /\)/
%left PLUS
%left STAR
%%
e : e PLUS e
  | e STAR e
  | LP e RP
  | NUM
  | ID
  ;
