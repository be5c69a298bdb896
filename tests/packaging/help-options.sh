# Lists, one a line and sorted, the options named in a text on standard input: "--word" and "-x"
# that begin a word or follow a space, "[", "(", "," or "|".
options_in_text() {
    LC_ALL=C grep -oE '(^|[][ (,|])--?[a-z][a-z0-9-]*' | LC_ALL=C sed -E 's/^[^-]+//' | LC_ALL=C sort -u
}

# The options of strizh-cli --help ($1: the program).
help_options() {
    "$1" --help | options_in_text
}
