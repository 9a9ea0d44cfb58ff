# The build's progress (ninja's "[120/508]") as a share on standard error: on one line of a
# terminal (tty=1), else once for each tenth. The checks ninja makes before it knows what to
# build ("[0/2] Re-checking globbed directories...", CMake's re-run) are no steps: an
# up-to-date build shows nothing.
/Re-checking globbed directories|Re-running CMake/ { next }
match($0, /^\[[0-9]+\/[0-9]+\]/) {
  split(substr($0, 2, RLENGTH - 2), n, "/")
  share = int(100 * n[1] / n[2])
  if (tty) printf "\rBuilding: %3d%% (%d of %d steps)", share, n[1], n[2] > "/dev/stderr"
  else if (share >= next_share) { printf "Building: %d%%\n", share > "/dev/stderr"; next_share = share - share % 10 + 10 }
  shown = 1
}
END { if (tty && shown) printf "\n" > "/dev/stderr" }
