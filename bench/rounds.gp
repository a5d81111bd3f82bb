# The picture of bench/bench.sh's timed rounds, as SVG on standard output.
# bench.sh sets first, from the figures of its table:
#   data                  the rounds' lines: each program's wall time (ns)
#                         and page faults, in the order of name
#   name, wall            each program's name and median wall time (ms)
#   horvit, against       the numbers of horvit and of the program its
#                         wall time is held to, the job's floor
#   goal, median, low, high, verdict
#                         that goal, horvit's median ratio to the other, the
#                         95% interval of that median, and the verdict
#   rounds, zone, load_average
# The same figures draw the same bytes: the picture holds no date and no
# path, so that a copy kept in the project changes only with its numbers.

set terminal svg size 960,1250 fixed font "sans,13" background rgb "white"
set termoption noenhanced
wall_time(p) = column(2 * p - 1) / 1e6
ratio = 'column(2 * horvit - 1) / column(2 * against - 1)'
# A ratio past 2.5 times the goal or under the goal over 2.5 would only
# squeeze the band; those rounds are counted in the axis's label instead.
# They are counted first: stats leaves out what the axes set below refuse.
bottom = goal / 2.5
top = goal * 2.5
stats data using (@ratio < bottom || @ratio > top) nooutput
off_scale = STATS_sum

# Each plot's place by hand, the keys beneath them, where they hide no run.
set lmargin at screen 0.09
set rmargin at screen 0.97
set multiplot title sprintf("make bench: %d rounds, each program run once a round in an order shuffled afresh\nTZ=%s; load average %s at the start", rounds, zone, load_average) font ",15"

# A sorted curve a program: the spread of its runs reads at a glance, and
# the medians of the table sit where the curves cross the middle line.
set title "Wall time of every run: the share of a program's runs (up) that took at most a time (across)"
set logscale x
# The runs' own range, not the decades around it: the curves would crowd
# into a third of the width.
set autoscale xfix
set xtics (0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50, 100)
set xlabel "wall time, ms (log scale)"
set ylabel "share of the program's runs"
set yrange [0:1]
set tmargin at screen 0.92
set bmargin at screen 0.655
set ytics ("0" 0, "25%%" 0.25, "median" 0.5, "75%%" 0.75, "100%%" 1)
set grid xtics ytics
set key at screen 0.53, screen 0.595 center top vertical maxrows 4 box title "program, median wall time"
plot for [p = 1:|name|] data using (wall_time(p)):(1) smooth cnormal with lines linewidth 2 \
	title sprintf("%s, %.3f ms", name[p], wall[p])

# horvit's ratio to the job's floor, round by round: the figure the goal
# is judged on. Its median has an interval the rounds' spread gives it, and
# the verdict is where that band lies against the goal's line.
unset logscale x
set logscale y
set yrange [bottom:top]
set ytics (0.5, 0.6, 0.7, 0.8, 0.9, 1, 1.1, 1.2, 1.3, 1.5, 1.75, 2, 2.5)
set xrange [1:rounds]
set xtics autofreq
set grid xtics ytics
set title sprintf("horvit's wall time over the %s's in the same round: median %.3fx, 95%% interval %.3f to %.3f;\ngoal <= %.2fx: %s. The goal is met when the whole interval is at or under its line, missed when it is all over,\nwithin noise when the interval straddles it: then these rounds cannot tell.", name[against], median, low, high, goal, verdict)
set xlabel sprintf("round (%d of %d off the scale, not drawn)", off_scale, rounds)
set ylabel sprintf("horvit / %s (log scale)", name[against])
set tmargin at screen 0.44
set bmargin at screen 0.115
set rmargin at screen 0.8
set key at screen 0.53, screen 0.045 center top vertical maxrows 2 box noautotitle title ""
set style line 1 linecolor rgb "#3070c0"
set style line 2 linewidth 2 linecolor rgb "#1050a0"
set style line 3 linewidth 2 dashtype 2 linecolor rgb "#d02020"
set style fill transparent solid 0.35 noborder
set samples 2
plot data using ($0 + 1):(@ratio) with points pointtype 7 pointsize 0.3 linecolor rgb "#909090" title "one round", \
	'+' using 1:(low):(high) with filledcurves linestyle 1 title sprintf("95%% interval of the median, %.3f to %.3f", low, high), \
	median with lines linestyle 2 title sprintf("median, %.3fx", median), \
	goal with lines linestyle 3 title sprintf("goal, %.2fx", goal)

# The same band and lines close up, where a band some pixels high and a
# goal inside it or just beside it read at a glance.
# The view is three times the span of band and goal, never nothing.
unset logscale y
near = (high > goal ? high : goal) - (low < goal ? low : goal) + 0.005
set yrange [(low < goal ? low : goal) - near:(high > goal ? high : goal) + near]
set ytics autofreq format "%.2f"
set xrange [0:1]
unset xtics
unset xlabel
unset ylabel
set grid ytics
set title "close up"
set lmargin at screen 0.86
set rmargin at screen 0.97
unset key
plot '+' using 1:(low):(high) with filledcurves linestyle 1, median with lines linestyle 2, goal with lines linestyle 3

unset multiplot
