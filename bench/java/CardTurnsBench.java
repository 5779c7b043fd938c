import apdutest.bridge.Deliverable;
import apdutest.cards.SimulatedCard;
import apdutest.walk.WalkFamilies;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.atomic.AtomicBoolean;

/**
 * What the bridge's turns cost a call, through each library: getFileSize on a token alone on
 * its card (the token sends nothing, so the figure is the host's own cost of a call), with 0,
 * 16 and 256 other cards each holding an open token, the measured token's card opened after
 * them; and calls per second from 1, 2 and 4 threads, each calling on a token of a card of its
 * own.
 *
 * The machine is shared, so the settings are timed in rounds (RoundFigures): each round runs
 * one batch of each setting, in an order that alternates between rounds.
 */
public final class CardTurnsBench {
    private static final String FAMILY = "DataStore";
    private static final String CONTAINER = "cc01";
    private static final int FILE = 0xF006;
    private static final byte[] CONTENT = new byte[96];
    private static final int[] OTHER_CARDS = {0, 16, 256};
    private static final int[] THREADS = {1, 2, 4};
    private static final int CALLS = 20_000;
    private static final int ROUNDS = 21;
    private static final int WARM_UP_ROUNDS = 3;
    private static final long THROUGHPUT_MILLIS = 200;

    private CardTurnsBench() {}

    /** One batch of a setting, giving its figure. */
    private interface Batch {
        double run(int setting) throws Exception;
    }

    /** The figures of every setting (by index) over the rounds, warm-up rounds left out. */
    private static double[][] inRounds(int settings, Batch batch) throws Exception {
        double[][] figures = new double[settings][ROUNDS];
        for (int round = -WARM_UP_ROUNDS; round < ROUNDS; round++) {
            for (int k = 0; k < settings; k++) {
                int s = Math.floorMod(round, 2) == 0 ? k : settings - 1 - k;
                double figure = batch.run(s);
                if (round >= 0) {
                    figures[s][round] = figure;
                }
            }
        }
        return figures;
    }

    /** One row per setting: its median, and its ratio to the first setting. */
    private static void rows(Deliverable corvex, int[] settings, double[][] figures,
                             double scale) {
        for (int s = 0; s < settings.length; s++) {
            double[] ratio = RoundFigures.ratios(figures[s], figures[0]);
            System.out.printf("| %-11s | %7d | %11.2f | %5.2f | %4.2f-%-4.2f |%n", corvex,
                              settings[s], RoundFigures.median(figures[s]) / scale,
                              RoundFigures.median(ratio), RoundFigures.quartile(ratio, 1),
                              RoundFigures.quartile(ratio, 3));
        }
    }

    /** A card whose container holds the file, stored by a token that logged in. */
    private static SimulatedCard cardWithFile(Deliverable corvex) throws Exception {
        SimulatedCard card = new SimulatedCard(FAMILY);
        card.recordCommands(false);
        long owner = corvex.createToken(card);
        char[] pin = WalkFamilies.forCard(FAMILY).orElseThrow().userPin().toCharArray();
        corvex.Login(card, owner, pin);
        corvex.openDir(card, owner, CONTAINER, true);
        corvex.storeFile(card, owner, FILE, CONTENT, false);
        corvex.destroyToken(card, owner);
        return card;
    }

    /** A token on the card's container, asked once so that later calls send nothing. */
    private static long reader(Deliverable corvex, SimulatedCard card) throws Exception {
        long handle = corvex.createToken(card);
        corvex.openDir(card, handle, CONTAINER, false);
        sizeOf(corvex, card, handle);
        return handle;
    }

    private static void sizeOf(Deliverable corvex, SimulatedCard card, long handle)
            throws Exception {
        if (corvex.getFileSize(card, handle, FILE) != CONTENT.length) {
            throw new IllegalStateException("unexpected file size");
        }
    }

    /** The other cards' open tokens, opened and destroyed as a setting asks. */
    private static final class OtherCards {
        private final Deliverable corvex;
        private final List<SimulatedCard> cards = new ArrayList<>();
        private final List<Long> open = new ArrayList<>();

        OtherCards(Deliverable corvex, int most) {
            this.corvex = corvex;
            for (int i = 0; i < most; i++) {
                SimulatedCard card = new SimulatedCard(FAMILY);
                card.recordCommands(false);
                cards.add(card);
            }
        }

        void keepOpen(int count) throws Exception {
            while (open.size() < count) {
                open.add(corvex.createToken(cards.get(open.size())));
            }
            while (open.size() > count) {
                int last = open.size() - 1;
                corvex.destroyToken(cards.get(last), open.remove(last));
            }
        }

        void close() throws Exception {
            keepOpen(0);
            for (SimulatedCard card : cards) {
                card.close();
            }
        }
    }

    /** Nanoseconds per call with `count` other cards open, the token opened after them. */
    private static double callCost(Deliverable corvex, SimulatedCard card, OtherCards others,
                                   int count) throws Exception {
        others.keepOpen(count);
        long handle = reader(corvex, card);
        long start = System.nanoTime();
        for (int i = 0; i < CALLS; i++) {
            sizeOf(corvex, card, handle);
        }
        double nanos = (double) (System.nanoTime() - start) / CALLS;
        corvex.destroyToken(card, handle);
        return nanos;
    }

    private static void callCosts(Deliverable corvex) throws Exception {
        OtherCards others = new OtherCards(corvex, OTHER_CARDS[OTHER_CARDS.length - 1]);
        try (SimulatedCard card = cardWithFile(corvex)) {
            rows(corvex, OTHER_CARDS, inRounds(OTHER_CARDS.length,
                                               s -> callCost(corvex, card, others, OTHER_CARDS[s])),
                 1);
        } finally {
            others.close();
        }
    }

    /** Calls per second from `threads` threads, each on a card of its own, together. */
    private static double callsPerSecond(Deliverable corvex, List<SimulatedCard> cards,
                                         List<Long> handles, int threads) throws Exception {
        AtomicBoolean stop = new AtomicBoolean();
        long[] calls = new long[threads];
        Exception[] failure = new Exception[threads];
        CyclicBarrier start = new CyclicBarrier(threads + 1);
        List<Thread> running = new ArrayList<>();
        for (int t = 0; t < threads; t++) {
            int mine = t;
            Thread thread = new Thread(() -> {
                try {
                    start.await();
                    long n = 0;
                    while (!stop.get()) {
                        sizeOf(corvex, cards.get(mine), handles.get(mine));
                        n++;
                    }
                    calls[mine] = n;
                } catch (Exception e) {
                    failure[mine] = e;
                }
            });
            running.add(thread);
            thread.start();
        }
        start.await();
        long began = System.nanoTime();
        Thread.sleep(THROUGHPUT_MILLIS);
        stop.set(true);
        for (Thread thread : running) {
            thread.join();
        }
        double seconds = (System.nanoTime() - began) / 1e9;
        long total = 0;
        for (int t = 0; t < threads; t++) {
            if (failure[t] != null) {
                throw failure[t];
            }
            total += calls[t];
        }
        return total / seconds;
    }

    private static void throughput(Deliverable corvex) throws Exception {
        List<SimulatedCard> cards = new ArrayList<>();
        List<Long> handles = new ArrayList<>();
        try {
            for (int i = 0; i < THREADS[THREADS.length - 1]; i++) {
                cards.add(cardWithFile(corvex));
                handles.add(reader(corvex, cards.get(i)));
            }
            rows(corvex, THREADS, inRounds(THREADS.length,
                                           s -> callsPerSecond(corvex, cards, handles, THREADS[s])),
                 1e6);
        } finally {
            for (int i = 0; i < cards.size(); i++) {
                if (i < handles.size()) {
                    corvex.destroyToken(cards.get(i), handles.get(i));
                }
                cards.get(i).close();
            }
        }
    }

    public static void main(String[] args) throws Exception {
        List<Deliverable> libraries = new ArrayList<>();
        for (String name : args.length > 0 ? args : new String[] {"CorvexJ6CF", "Corvex"}) {
            libraries.add(Deliverable.named(name));
        }
        System.out.printf("getFileSize on a token alone on its card, the card opened after the "
                          + "other cards' tokens: %d rounds of %d calls per setting; medians over "
                          + "the rounds (ratio: to 0 other cards, per round, with its quartiles)"
                          + "%n%n", ROUNDS, CALLS);
        System.out.println("| Library     | other cards | ns / call | ratio | ratio IQR |");
        System.out.println("|---|---|---|---|---|");
        for (Deliverable corvex : libraries) {
            callCosts(corvex);
        }
        System.out.printf("%ngetFileSize from as many threads as cards, each thread on a token "
                          + "of its own card: %d rounds of %d ms per setting; medians over the "
                          + "rounds (ratio: to 1 thread, per round, with its quartiles)%n%n",
                          ROUNDS, THROUGHPUT_MILLIS);
        System.out.println("| Library     | cards, threads | M calls / s | ratio | ratio IQR |");
        System.out.println("|---|---|---|---|---|");
        for (Deliverable corvex : libraries) {
            throughput(corvex);
        }
    }
}
