# Sourced by the DOS suite scripts after ctest: what ran on the DOS machine
# and what each limit kept out, from the shards' log.
#   dos_suite_summary BUILD-DIR MACHINE
dos_suite_summary() {
  local log=$1/Testing/Temporary/LastTest.log
  [ -f "$log" ] || return 0
  local ran skipped
  ran=$(grep -E '^\[       OK \] ' "$log" | awk '{print $4}' | sort -u | wc -l)
  skipped=$(grep -E '^\[  SKIPPED \] .*\([0-9]+ ms\)$' "$log" | awk '{print $4}' | sort -u | wc -l)
  echo "DOS suite on $2: $ran tests ran, $skipped skipped; skipped by reason:"
  grep -A1 -E ': Skipped$' "$log" | grep -vE ': Skipped$|^--$' | sort | uniq -c | sort -rn | sed 's/^/  /'
  local cases
  cases=$(grep -c '^\[ CASE SKIPPED \]' "$log" || true)
  [ "$cases" = 0 ] || echo "  and $cases cases of tables left out (\"[ CASE SKIPPED ]\" in $log)"
}
