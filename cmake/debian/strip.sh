#!/bin/sh
# Strips a program for the Debian package as Debian's own packaging does: debugging symbols,
# symbols nothing links against, and the compiler's and linker's notes (.comment, .note).
exec strip --remove-section=.comment --remove-section=.note --strip-unneeded "$@"
