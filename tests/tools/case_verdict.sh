# The verdict on one row of a script test's table of cases: "ok: NAME", or
# what went wrong and the row's output, and failed=1.
#   case_verdict NAME OUTPUT_FILE [PROBLEM...]
case_verdict() {
  local name=$1 out=$2
  shift 2
  if [ $# = 0 ]; then
    echo "ok: $name"
  else
    echo "FAILED: $name: $*; its output:"
    sed 's/^/  | /' "$out"
    failed=1
  fi
}
