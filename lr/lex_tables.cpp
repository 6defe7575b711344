// lex_tables.cpp: this program's automaton tables, accept mapping and lexeme variables.
