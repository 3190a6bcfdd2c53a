# Turns the manual page's text source into roff for man(7).
#
#   awk -v version=1.1.0 -f text2man.awk parcella.1.txt > parcella.1
#
# The source: a first line "NAME SECTION DATE"; "# HEADING" starts a
# section; a blank line ends a paragraph; "@ TERM" starts a paragraph
# tagged with TERM; lines indented by four blanks are an example, shown as
# they are. In the text **bold** and *italic*. A hyphen that begins a word
# is an option's minus. Characters beyond ASCII must be in the table below,
# so that the page needs no input encoding; any other is an error.
BEGIN {
  glyphs["ä"] = "\\[:a]"; glyphs["ö"] = "\\[:o]"; glyphs["ü"] = "\\[:u]"
  glyphs["Ä"] = "\\[:A]"; glyphs["Ö"] = "\\[:O]"; glyphs["Ü"] = "\\[:U]"
  glyphs["ß"] = "\\[ss]"; glyphs["„"] = "\\[Bq]"; glyphs["“"] = "\\[lq]"
  glyphs["–"] = "\\[en]"; glyphs["…"] = "\\[u2026]"
  failed = 0
  state = ""  # "", "text", "example"
}

function fail(message) {
  printf "text2man: line %d: %s\n", NR, message > "/dev/stderr"
  failed = 1
  exit 1
}

# Escapes one line of text for roff; `inline` also turns **x** and *x*
# into fonts.
function escape(text, inline,    out, c, i, prev, key) {
  gsub(/\\/, "\\e", text)
  for (key in glyphs) gsub(key, glyphs[key], text)
  if (text ~ /[\200-\377]/) fail("a character the table does not know: " text)
  # Hyphens at the start of a word (options, "--") are minus signs.
  out = ""
  prev = " "
  for (i = 1; i <= length(text); i++) {
    c = substr(text, i, 1)
    if (c == "-" && (prev == " " || prev == "[" || prev == "(" || prev == "*" || prev == "-" || i == 1)) {
      out = out "\\-"
    } else {
      out = out c
    }
    # After an escaped minus the next hyphen is one too.
    prev = (c == "-" && substr(out, length(out) - 1) == "\\-") ? "-" : c
  }
  text = out
  if (inline) {
    while (match(text, /\*\*[^*]+\*\*/))
      text = substr(text, 1, RSTART - 1) "\\fB" substr(text, RSTART + 2, RLENGTH - 4) "\\fR" substr(text, RSTART + RLENGTH)
    while (match(text, /\*[^*]+\*/))
      text = substr(text, 1, RSTART - 1) "\\fI" substr(text, RSTART + 1, RLENGTH - 2) "\\fR" substr(text, RSTART + RLENGTH)
    if (text ~ /\*/) fail("an unpaired * in: " text)
  }
  # A line may not begin with a control character.
  if (text ~ /^[.']/) text = "\\&" text
  return text
}

function end_example() {
  if (state == "example") print ".fi\n.RE"
}

NR == 1 {
  if (NF != 3) fail("the first line is NAME SECTION DATE")
  printf ".TH %s %s %s \"parcella %s\"\n", $1, $2, $3, version
  next
}

/^# / {
  end_example()
  print ".SH " escape(substr($0, 3), 0)
  state = ""
  next
}

/^$/ {
  end_example()
  if (state != "") blank = 1
  state = ""
  next
}

/^    / {
  if (state != "example") {
    print ".PP\n.RS 4\n.nf"
    state = "example"
  }
  print escape(substr($0, 5), 0)
  next
}

/^@ / {
  end_example()
  print ".TP\n" escape(substr($0, 3), 1)
  state = "text"
  blank = 0
  next
}

{
  end_example()
  if (state == "" && blank) print ".PP"
  blank = 0
  state = "text"
  print escape($0, 1)
}

END {
  if (failed) exit 1
  end_example()
}
