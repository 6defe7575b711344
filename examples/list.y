/* Lists of numbers in brackets, nested: [1,[2,3],[]]. An LL(1) grammar, for parsedbg --ll
 * (the worked example of README's top-down section runs it on list.in); bottom-up it is
 * LALR(1) as well. */
%token NUM /[0-9]+/
%%
value : '[' items ']'
      | NUM
      ;
items : value more
      | %empty
      ;
more  : ',' value more
      | %empty
      ;
