/* lrexpr's grammar as a grammar file: one expression, STAR binding tighter than PLUS and both
 * grouping to the left. With e as the start symbol, production 0 ($accept -> e) stands where
 * lrexpr's s -> e does, productions 1 to 5 are lrexpr's, and so are the states 0 to 10.
 * The patterns (our addition: bison takes the file without them) give the tokens lrexpr's
 * names while they are typed as lrexpr reads them: a + b * 3. */
%token ID   /[a-z]+/
%token NUM  /[0-9]+/
%token PLUS /\+/
%token STAR /\*/
%token LP   /\(/
%token RP   /\)/

%left PLUS
%left STAR

%start e
%%

e : e PLUS e
  | e STAR e
  | LP e RP
  | NUM
  | ID
  ;
