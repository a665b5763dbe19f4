# Sourced by the memory benches: what they read of a process and how they sum up runs.

# Prints "rss_kB anon_kB file_kB" of process $1, from its /proc status.
status_kb() {
  awk '/^VmRSS:/ { t = $2 } /^RssAnon:/ { a = $2 } /^RssFile:/ { f = $2 } END { print t, a, f }' "/proc/$1/status"
}
# The median of the numbers on standard input, one a line (the lower one of an even count).
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
