import apdutest.cards.Hex;
import apdutest.cards.SimulatedCard;
import apdutest.probe.SenderProbe;
import java.nio.ByteBuffer;
import javax.smartcardio.CardChannel;
import javax.smartcardio.CardException;
import javax.smartcardio.CommandAPDU;
import javax.smartcardio.ResponseAPDU;

/**
 * Time per exchange through the bridge's javax.smartcardio sender, on its CommandAPDU path and
 * on its raw ByteBuffer path, beside a bare Java transmit loop that does the same on the same
 * simulated card. The card answers every command with 32 data bytes and 90 00 at once, so
 * the figures are the host's own cost of one exchange.
 *
 * The machine is shared, so the two loops are timed in pairs: each round runs one short batch
 * of each, in alternating order, and the figures are medians over the rounds of each batch's
 * time and of the per-round difference and ratio. A burst of load then moves both sides of a
 * round together instead of one row against another.
 */
public final class ExchangeBench {
    private static final int BATCH = 2_000;
    private static final int ROUNDS = 61;
    private static final int WARM_UP_ROUNDS = 10;
    private static final byte[] ANSWER = Hex.bytes("00".repeat(32) + "9000");
    /** javax.smartcardio's PC/SC provider takes no raw answer buffer of less room. */
    private static final int PROVIDER_ANSWER_ROOM = 258;

    /** An ISO case 2 command: goes as a CommandAPDU. */
    private static final byte[] ISO = Hex.bytes("80CA000100");
    /** One-byte Lc followed by a two-byte Le, as Java and Minsa secure messaging send. */
    private static final byte[] RAW = Hex.bytes("84200001 08 3132333435363738 0020");
    /** The same with Le 0000: room for the longest extended answer. */
    private static final byte[] RAW_LONGEST = Hex.bytes("84200001 08 3132333435363738 0000");

    private interface Loop {
        void run(int exchanges) throws Exception;
    }

    /** Medians over the rounds, in nanoseconds per exchange. */
    private record Figures(double bare, double bridge, double extra, double extraLow,
                           double extraHigh, double ratio) {}

    private ExchangeBench() {}

    private static double nanosPerExchange(Loop loop) throws Exception {
        long start = System.nanoTime();
        loop.run(BATCH);
        return (double) (System.nanoTime() - start) / BATCH;
    }

    private static Figures paired(Loop bare, Loop bridge) throws Exception {
        for (int i = 0; i < WARM_UP_ROUNDS; i++) {
            nanosPerExchange(bare);
            nanosPerExchange(bridge);
        }
        double[] bareRuns = new double[ROUNDS];
        double[] bridgeRuns = new double[ROUNDS];
        double[] extra = new double[ROUNDS];
        double[] ratio = new double[ROUNDS];
        for (int i = 0; i < ROUNDS; i++) {
            if (i % 2 == 0) {
                bareRuns[i] = nanosPerExchange(bare);
                bridgeRuns[i] = nanosPerExchange(bridge);
            } else {
                bridgeRuns[i] = nanosPerExchange(bridge);
                bareRuns[i] = nanosPerExchange(bare);
            }
            extra[i] = bridgeRuns[i] - bareRuns[i];
            ratio[i] = bridgeRuns[i] / bareRuns[i];
        }
        return new Figures(RoundFigures.median(bareRuns), RoundFigures.median(bridgeRuns),
                           RoundFigures.median(extra), RoundFigures.quartile(extra, 1),
                           RoundFigures.quartile(extra, 3), RoundFigures.median(ratio));
    }

    private static void bareCommandApdu(CardChannel channel, byte[] command, int n)
            throws CardException {
        for (int i = 0; i < n; i++) {
            ResponseAPDU r = channel.transmit(new CommandAPDU(command));
            if (r.getBytes().length != ANSWER.length) {
                throw new IllegalStateException("unexpected answer");
            }
        }
    }

    private static void bareRaw(CardChannel channel, byte[] command, int capacity, int n)
            throws CardException {
        for (int i = 0; i < n; i++) {
            byte[] answer = new byte[capacity];
            int length = channel.transmit(ByteBuffer.wrap(command.clone()), ByteBuffer.wrap(answer));
            if (length != ANSWER.length) {
                throw new IllegalStateException("unexpected answer");
            }
        }
    }

    private static void bridge(SimulatedCard card, byte[] command, int n) {
        if (SenderProbe.repeat(card, command, n) != n) {
            throw new IllegalStateException("an exchange failed");
        }
    }

    private static void row(String path, Figures f) {
        System.out.printf("| %-44s | %9.0f | %9.0f | %6.0f | %5.0f-%-5.0f | %5.2f |%n", path, f.bare,
                          f.bridge, f.extra, f.extraLow, f.extraHigh, f.ratio);
    }

    public static void main(String[] args) throws Exception {
        try (SimulatedCard card = new SimulatedCard("Gost2")) {
            card.recordCommands(false);
            card.intercept(command -> ANSWER.clone());
            CardChannel channel = card.getBasicChannel();

            Figures iso = paired(n -> bareCommandApdu(channel, ISO, n), n -> bridge(card, ISO, n));
            Figures raw = paired(n -> bareRaw(channel, RAW, PROVIDER_ANSWER_ROOM, n),
                                 n -> bridge(card, RAW, n));
            Figures longest = paired(n -> bareRaw(channel, RAW_LONGEST, 65538, n),
                                     n -> bridge(card, RAW_LONGEST, n));

            System.out.printf("Time per exchange in ns: %d rounds of %d exchanges each way, bare "
                              + "and bridge batches alternating; medians over the rounds "
                              + "(extra: of the per-round difference, with its quartiles)%n%n",
                              ROUNDS, BATCH);
            System.out.println("| Path                                         | bare Java |    bridge |  extra | extra IQR   | ratio |");
            System.out.println("|---|---|---|---|---|---|");
            row("CommandAPDU (80 CA 00 01 00)", iso);
            row("raw ByteBuffer, Le 0020 (258-byte buffer)", raw);
            row("raw ByteBuffer, Le 0000 (65538-byte buffer)", longest);
        }
    }
}
