#!/usr/bin/env bash
# ctest-notes.sh LOG JUNIT: the one line scripts/test.sh prints after ctest's summary, naming
# what the summary does not: the tests that passed only when run a second time
# (`--repeat until-pass:2`; LOG is ctest's output) and the skipped tests with their reasons
# (JUNIT is ctest's `--output-junit` file). Prints nothing when neither file is there.
set -euo pipefail
log=$1 junit=$2
[ -s "$log" ] || [ -s "$junit" ] || exit 0

# A second run is printed without the "n/m" count of the first: "    Test #12: name ... Passed".
retried=$([ -s "$log" ] && sed -nE 's/^ +Test +#[0-9]+: ([^ ]+) \.+ +Passed .*/\1/p' "$log" | sort -u | paste -sd, - | sed 's/,/, /g' || true)

# For each skipped test case: GoogleTest's message (the line after "file:line: Skipped"),
# else the last line the test printed, else ctest's own reason.
skipped=""
if [ -s "$junit" ]; then
  skipped=$(awk '
    function unescape(s) {
      gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s); gsub(/&apos;/, "'"'"'", s)
      gsub(/&amp;/, "\\&", s)
      return s
    }
    function attr(line, key) {
      if (!match(line, " " key "=\"[^\"]*\"")) return ""
      return unescape(substr(line, RSTART + length(key) + 3, RLENGTH - length(key) - 4))
    }
    /<testcase / {
      name = attr($0, "name"); status = attr($0, "status"); why = ""
      message = ""; last = ""; gtest = 0; next_is_message = 0; out = 0
    }
    /<skipped / { why = attr($0, "message") }
    /<system-out>/ { out = 1 }
    out {
      line = $0
      sub(/.*<system-out>/, "", line)
      sub(/<\/system-out>.*/, "", line)
      line = unescape(line)
      if (line ~ /^\[ RUN +\]/) gtest = 1
      if (next_is_message && message == "" && line !~ /^\[  SKIPPED \]/) message = line
      next_is_message = line ~ /: Skipped$/
      if (line != "") last = line
    }
    /<\/system-out>/ { out = 0 }
    /<\/testcase>/ && status == "notrun" {
      reason = message != "" ? message : gtest ? "no reason given" : last != "" ? last : why
      printf "%s%s (%s)", (n++ ? ", " : ""), name, reason
    }' "$junit")
fi

echo "Passed only on their second run: ${retried:-none}. Skipped: ${skipped:-none}."
