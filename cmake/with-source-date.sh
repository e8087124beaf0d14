#!/bin/sh
# with-source-date.sh EPOCH_FILE COMMAND [ARGUMENT...]: runs COMMAND with SOURCE_DATE_EPOCH
# set to the time written in EPOCH_FILE (by source-date.cmake), read when the command runs.
SOURCE_DATE_EPOCH=$(cat "$1") || exit 1
export SOURCE_DATE_EPOCH
shift
exec "$@"
