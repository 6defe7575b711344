%left '+'
%nonassoc '<'
%precedence NEG
%%
e : e '+' e | e '<' e | '-' e %prec NEG | x | y | z ;
x : 'a' ;
y : 'a' ;
z : 'a' | 'b' 'c';
w : 'q';
