# Sourced by the Sepafil benchmark scripts.
# mesure <output file of /usr/bin/time -v>: prints "wall cpu rss_MB".
mesure() {
  awk -F': ' '
    /Elapsed \(wall clock\)/ {n=split($2,t,":"); s=0; for(i=1;i<=n;i++) s=s*60+t[i]; w=s}
    /User time/ {u=$2} /System time/ {y=$2}
    /Maximum resident set size/ {r=$2}
    END {printf "%.2f %.2f %.1f\n", w, u+y, r*1024/1e6}' "$1"
}
