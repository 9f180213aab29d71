#!/usr/bin/env bash
# The cost of one sample and of the link listing against the bare kernel reads, with 4, 100,
# 1000 and 4000 links, each count in a network namespace of its own (needs root).
#   bench/netlink-links.sh BENCH_BINARY [COUNT...]
# With BEFORE=OTHER_BENCH_BINARY the other build's sample is measured in the same namespace
# and set against the same floor, for before-and-after figures.
# The links are ifb devices, which every distribution kernel has (dummy links are a module
# that some kernels leave out); they are brought up so they are counted like real ones. The
# floor is an RTM_GETSTATS dump of the 64-bit counters beside /proc/stat and /proc/meminfo.
set -euo pipefail
bench=$(realpath "${1:?usage: $0 BENCH_BINARY [COUNT...]}")
shift
if [ $# -gt 0 ]; then counts=("$@"); else counts=(4 100 1000 4000); fi
ns=ledgemeter-bench-$$
trap 'ip netns del "$ns" 2>/dev/null || true' EXIT

for count in "${counts[@]}"; do
    ip netns del "$ns" 2>/dev/null || true
    ip netns add "$ns"
    ip -n "$ns" link set lo up
    # lo is one of the links; ip -batch makes thousands of links in a second.
    for ((i = 1; i < count; i++)); do
        echo "link add ifb$i type ifb"
        echo "link set ifb$i up"
    done | ip -n "$ns" -batch -
    # The kernel announces the new links' state changes for a while after (its link watch
    # works in batches about a second apart), and every announcement makes the sampler list
    # all links again: measure once a whole second has passed without one.
    while [ "$(timeout 1 ip -n "$ns" monitor link 2>/dev/null | wc -l || true)" -gt 0 ]; do :; done
    echo "== $count links"
    {
        if [ -n "${BEFORE:-}" ]; then
            ip netns exec "$ns" "$BEFORE" --benchmark_filter='Sample$' \
                --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
                --benchmark_format=csv 2>/dev/null | sed 's/BM_SystemSamplerSample/BEFORE_Sample/'
        fi
        ip netns exec "$ns" "$bench" --benchmark_filter='Sample$|Listing|Bare' \
            --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
            --benchmark_format=csv 2>/dev/null
    } |
        # Processor time (column 4) rather than wall time: the machine is shared.
        awk -F, '/_median/ { gsub(/"/, "", $1); sub(/_median/, "", $1); t[$1] = $4 }
            END {
                if (t["BEFORE_Sample"])
                    printf "  before: sample %.2f us: %.2fx the bare reads\n",
                        t["BEFORE_Sample"] / 1000, t["BEFORE_Sample"] / t["BM_BareKernelReads"]
                printf "  sample %.2f us, bare reads %.2f us: %.2fx\n",
                    t["BM_SystemSamplerSample"] / 1000, t["BM_BareKernelReads"] / 1000,
                    t["BM_SystemSamplerSample"] / t["BM_BareKernelReads"]
                printf "  listing %.2f us, bare counter dump %.2f us: %.2fx; bare link dump %.2f us\n",
                    t["BM_LinkListingRead"] / 1000, t["BM_BareCounterDump"] / 1000,
                    t["BM_LinkListingRead"] / t["BM_BareCounterDump"], t["BM_BareLinkDump"] / 1000
            }'
done
