import apdutest.cards.Hex;
import apdutest.cards.SimulatedCard;
import apdutest.probe.SenderProbe;
import java.nio.ByteBuffer;
import java.util.Arrays;
import javax.smartcardio.CardChannel;
import javax.smartcardio.CardException;
import javax.smartcardio.CommandAPDU;
import javax.smartcardio.ResponseAPDU;

/**
 * Time per exchange through the bridge's javax.smartcardio sender, on its CommandAPDU path and
 * on its raw ByteBuffer path, beside a bare Java transmit loop that does the same on the same
 * simulated card. The card answers every command with 32 data bytes and 90 00 at once, so
 * the figures are the host's own cost of one exchange. Each figure is the median of several
 * runs, in nanoseconds.
 */
public final class ExchangeBench {
    private static final int EXCHANGES = 20_000;
    private static final int RUNS = 9;
    private static final byte[] ANSWER = Hex.bytes("00".repeat(32) + "9000");

    /** An ISO case 4 command: goes as a CommandAPDU. */
    private static final byte[] ISO = Hex.bytes("80CA000100");
    /** One-byte Lc followed by a two-byte Le, as Java and Minsa secure messaging send. */
    private static final byte[] RAW = Hex.bytes("84200001 08 3132333435363738 0020");
    /** The same with Le 0000: the 65538-byte answer buffer every raw exchange used to get. */
    private static final byte[] RAW_LONGEST = Hex.bytes("84200001 08 3132333435363738 0000");

    private interface Loop {
        void run(int exchanges) throws Exception;
    }

    private ExchangeBench() {}

    private static double nanosPerExchange(Loop loop) throws Exception {
        loop.run(EXCHANGES);  // warm-up
        double[] runs = new double[RUNS];
        for (int i = 0; i < RUNS; i++) {
            long start = System.nanoTime();
            loop.run(EXCHANGES);
            runs[i] = (double) (System.nanoTime() - start) / EXCHANGES;
        }
        Arrays.sort(runs);
        return runs[RUNS / 2];
    }

    private static void bareCommandApdu(CardChannel channel, byte[] command, int n)
            throws CardException {
        for (int i = 0; i < n; i++) {
            ResponseAPDU r = channel.transmit(new CommandAPDU(command));
            if (r.getData().length + 2 != ANSWER.length || r.getSW1() != 0x90) {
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

    private static void row(String path, double bare, double bridge) {
        System.out.printf("| %-44s | %10.0f | %10.0f | %6.0f | %5.2f |%n", path, bare, bridge,
                          bridge - bare, bridge / bare);
    }

    public static void main(String[] args) throws Exception {
        try (SimulatedCard card = new SimulatedCard("Gost2")) {
            card.recordCommands(false);
            card.intercept(command -> ANSWER.clone());
            CardChannel channel = card.getBasicChannel();

            double bareIso = nanosPerExchange(n -> bareCommandApdu(channel, ISO, n));
            double bridgeIso = nanosPerExchange(n -> bridge(card, ISO, n));
            double bareRaw = nanosPerExchange(n -> bareRaw(channel, RAW, 34, n));
            double bridgeRaw = nanosPerExchange(n -> bridge(card, RAW, n));
            double bareLongest = nanosPerExchange(n -> bareRaw(channel, RAW_LONGEST, 65538, n));
            double bridgeLongest = nanosPerExchange(n -> bridge(card, RAW_LONGEST, n));

            System.out.printf("Time per exchange in ns, median of %d runs of %d exchanges%n%n",
                              RUNS, EXCHANGES);
            System.out.println("| Path                                         |  bare Java |     bridge |  extra | ratio |");
            System.out.println("|---|---|---|---|---|");
            row("CommandAPDU (80 CA 00 01 00)", bareIso, bridgeIso);
            row("raw ByteBuffer, Le 0020 (34-byte buffer)", bareRaw, bridgeRaw);
            row("raw ByteBuffer, Le 0000 (65538-byte buffer)", bareLongest, bridgeLongest);
        }
    }
}
