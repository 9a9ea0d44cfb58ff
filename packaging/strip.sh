#!/bin/sh
# The strip the package's install runs: as Debian's own packages are stripped, without the
# compiler's .comment and the .note sections lintian flags.
exec strip --remove-section=.comment --remove-section=.note "$@"
