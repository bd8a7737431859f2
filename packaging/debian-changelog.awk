# Writes the package's changelog in Debian's format from CHANGELOG.md:
#   awk -v package=quibel -v revision=1 -v maintainer='Name <address>' \
#       -f debian-changelog.awk CHANGELOG.md
# One entry per released version ("## [1.41.0] - 2026-12-12"), newest
# first as in CHANGELOG.md; the unreleased part is left out. Its "###"
# headings become bullets with the items under them, every line re-cut to
# fit Debian's 80 columns. The date of a release is taken as midnight UTC.

BEGIN {
  width = 79  # the longest line a changelog should have, as Debian's tools check it
  split("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec", month_names, " ")
  split("Sun Mon Tue Wed Thu Fri Sat", day_names, " ")
  in_release = 0
  entries = 0
  item = ""
}

# The weekday of a Gregorian date, 1 for Sunday (Sakamoto's method).
function weekday(y, m, d,    offsets) {
  split("0 3 2 5 0 3 5 1 4 6 2 4", offsets, " ")
  if (m < 3) y -= 1
  return (y + int(y / 4) - int(y / 100) + int(y / 400) + offsets[m] + d) % 7 + 1
}

# "2026-12-12" as "Sat, 12 Dec 2026 00:00:00 +0000".
function rfc2822(date,    part) {
  split(date, part, "-")
  return sprintf("%s, %02d %s %04d 00:00:00 +0000", day_names[weekday(part[1] + 0, part[2] + 0, part[3] + 0)],
                 part[3] + 0, month_names[part[2] + 0], part[1] + 0)
}

# Prints `text` re-cut at `width`, the first line after `first`, the others
# after `rest`.
function wrap(text, first, rest,    words, count, i, line) {
  count = split(text, words, /[ \t]+/)
  line = first
  for (i = 1; i <= count; i++) {
    if (words[i] == "") continue
    if (line != first && line != rest && length(line) + 1 + length(words[i]) > width) {
      print line
      line = rest
    }
    line = (line == first || line == rest) ? line words[i] : line " " words[i]
  }
  if (line != first && line != rest) print line
}

function flush_item() {
  if (item != "") wrap(item, "    - ", "      ")
  item = ""
}

function close_entry() {
  flush_item()
  if (in_release) {
    print ""
    print " -- " maintainer "  " rfc2822(release_date)
  }
  in_release = 0
}

/^## \[/ {
  close_entry()
  if (match($0, /^## \[[0-9][0-9.]*\] - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$/)) {
    version = $2
    gsub(/[][]/, "", version)
    release_date = $4
    if (entries++ > 0) print ""
    print package " (" version "-" revision ") unstable; urgency=medium"
    print ""
    in_release = 1
  }
  next
}

!in_release { next }

/^### / {
  flush_item()
  heading = $0
  sub(/^### +/, "", heading)
  print "  * " heading ":"
  next
}

/^- / {
  flush_item()
  item = substr($0, 3)
  next
}

/^[ \t]+[^ \t]/ {
  if (item != "") item = item " " $0
  next
}

END {
  close_entry()
}
