import apdutest.bridge.Deliverable;
import apdutest.cards.Hex;
import apdutest.cards.SimulatedCard;
import apdutest.pcsc.VirtualReader;
import apdutest.probe.SenderProbe;
import apdutest.walk.ProviderWalk;
import apdutest.walk.WalkFamilies;
import apdutest.walk.WalkFamily;
import java.util.Arrays;
import javax.smartcardio.Card;
import javax.smartcardio.CardChannel;
import javax.smartcardio.CommandAPDU;

/**
 * One card exchange through the bridge's javax.smartcardio sender on a stand-in card (the Java
 * test classes over the simulated card, in the JVM) and on the same card behind a real PC/SC
 * stack (javax.smartcardio's own provider, pcscd, the virtual reader driver and the card
 * emulator), beside a bare Java transmit loop on the real stack; then the provider's walk on
 * each walking family, its exchanges counted and timed both ways (the walk alone: putting a
 * fresh card in the reader is left out; the walk's own two connections count). Medians.
 * Runs under bench/pcsc_exchange_bench.sh, which starts the stack.
 */
public final class PcscExchangeBench {
    private static final int EXCHANGES = 2_000;
    private static final int RUNS = 7;
    private static final int WALKS = 3;
    private static final String COMMAND = "80CA000100";
    private static final String ANSWER = "00".repeat(32) + "9000";

    private interface Work {
        void run() throws Exception;
    }

    /** Walks whose time alone counts: the setup before each is left out. */
    private interface Timed {
        long walkNanos() throws Exception;
    }

    private PcscExchangeBench() {}

    private static double medianMicros(int runs, Work work) throws Exception {
        work.run();  // warm-up
        double[] times = new double[runs];
        for (int i = 0; i < runs; i++) {
            long start = System.nanoTime();
            work.run();
            times[i] = (System.nanoTime() - start) / 1000.0;
        }
        Arrays.sort(times);
        return times[runs / 2];
    }

    private static double medianMicros(int runs, Timed timed) throws Exception {
        timed.walkNanos();  // warm-up
        double[] times = new double[runs];
        for (int i = 0; i < runs; i++) {
            times[i] = timed.walkNanos() / 1000.0;
        }
        Arrays.sort(times);
        return times[runs / 2];
    }

    private static void bridge(Card card) {
        if (SenderProbe.repeat(card, Hex.bytes(COMMAND), EXCHANGES) != EXCHANGES) {
            throw new IllegalStateException("an exchange failed");
        }
    }

    private static void bare(Card card) throws Exception {
        CardChannel channel = card.getBasicChannel();
        for (int i = 0; i < EXCHANGES; i++) {
            if (channel.transmit(new CommandAPDU(Hex.bytes(COMMAND))).getSW() != 0x9000) {
                throw new IllegalStateException("unexpected answer");
            }
        }
    }

    private static void exchanges(VirtualReader reader) throws Exception {
        double standIn;
        try (SimulatedCard card = new SimulatedCard("DataStore")) {
            card.recordCommands(false);
            card.intercept(command -> Hex.bytes(ANSWER));
            standIn = medianMicros(RUNS, () -> bridge(card)) / EXCHANGES;
        }
        reader.insert("DataStore");
        reader.answer(COMMAND, ANSWER);
        Card card = reader.connect("*");
        double real = medianMicros(RUNS, () -> bridge(card)) / EXCHANGES;
        double bareReal = medianMicros(RUNS, () -> bare(card)) / EXCHANGES;
        reader.disconnect();
        reader.transcript();

        System.out.printf("Time per exchange in µs, median of %d runs of %d exchanges of %s"
                          + " (32 data bytes and 90 00 back)%n%n", RUNS, EXCHANGES, COMMAND);
        System.out.println("| Path | µs per exchange |");
        System.out.println("|---|---|");
        System.out.printf("| bridge, stand-in card (in the JVM) | %.1f |%n", standIn);
        System.out.printf("| bridge, PC/SC provider, pcscd, virtual reader, emulator | %.1f |%n",
                          real);
        System.out.printf("| bare Java transmit, same real stack | %.1f |%n%n", bareReal);
    }

    private static void walks(VirtualReader reader) throws Exception {
        System.out.printf("The provider's walk, median of %d walks each way%n%n", WALKS);
        System.out.println("| Family | exchanges | stand-in ms | real stack ms"
                           + " | µs per exchange, real |");
        System.out.println("|---|---|---|---|---|");
        for (WalkFamily family : WalkFamilies.ALL) {
            long[] count = new long[1];
            double standIn = medianMicros(WALKS, (Work) () -> {
                // Recording stays on: some families' checks read the transcript.
                try (SimulatedCard card = new SimulatedCard(family.cardFamily)) {
                    ProviderWalk.walk(Deliverable.CORVEX_J6CF, family, () -> card);
                    count[0] = card.commandCount();
                }
            });
            double real = medianMicros(WALKS, (Timed) () -> {
                reader.insert(family.cardFamily);
                long start = System.nanoTime();
                ProviderWalk.walk(Deliverable.CORVEX_J6CF, family, reader.source());
                long took = System.nanoTime() - start;
                reader.disconnect();
                int received = reader.transcript().size();
                if (received != count[0]) {
                    throw new IllegalStateException(family + ": " + received + " exchanges, not "
                                                    + count[0]);
                }
                return took;
            });
            System.out.printf("| %s | %d | %.1f | %.1f | %.1f |%n", family, count[0],
                              standIn / 1000, real / 1000, real / count[0]);
        }
    }

    public static void main(String[] args) throws Exception {
        try (VirtualReader reader = VirtualReader.open(0)) {
            exchanges(reader);
            walks(reader);
        }
    }
}
