# Functions shared by the start-up benchmarks (run.sh, run-wine.sh).

# Median, minimum and maximum of the numbers on standard input.
stats() {
  sort -g | awk '{ v[NR] = $1 }
    END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
          printf "%s %s %s\n", m, v[1], v[NR] }'
}
