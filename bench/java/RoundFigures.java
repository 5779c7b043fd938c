import java.util.Arrays;

/**
 * The figures of a benchmark timed in rounds on a shared machine: each round runs one batch of
 * every setting, and a setting's figure is the median over the rounds, with quartiles for the
 * spread. A burst of load then moves every setting of a round alike.
 */
final class RoundFigures {
    private RoundFigures() {}

    static double median(double[] values) {
        double[] sorted = values.clone();
        Arrays.sort(sorted);
        return sorted[sorted.length / 2];
    }

    /** The lower (1) or upper (3) quartile. */
    static double quartile(double[] values, int which) {
        double[] sorted = values.clone();
        Arrays.sort(sorted);
        return sorted[sorted.length * which / 4];
    }

    /** Per round, the figure of `setting` over the figure of `base`. */
    static double[] ratios(double[] setting, double[] base) {
        double[] ratio = new double[setting.length];
        for (int r = 0; r < setting.length; r++) {
            ratio[r] = setting[r] / base[r];
        }
        return ratio;
    }
}
