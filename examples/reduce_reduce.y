/* A reduce/reduce conflict, the one of bison's manual: a sequence of words, where an empty
 * sequence can be reached two ways (nothing at all, or an empty maybeword), and a single word
 * too (as maybeword, or as a sequence followed by a word). yacc keeps the earlier production
 * of the two; the warning counts each such choice. */
%token WORD /[a-z]+/

%%

sequence : %empty
         | maybeword
         | sequence WORD
         ;

maybeword : %empty
          | WORD
          ;
