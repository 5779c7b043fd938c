package apdutest.bridge;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;

import apdutest.cards.Hex;
import apdutest.cards.SimulatedCard;
import apdutest.walk.WalkFamilies;
import apdutest.walk.WalkFamily;
import java.io.FileNotFoundException;
import java.util.Arrays;
import java.util.Map;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.stream.Stream;
import javax.smartcardio.CardException;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * A storeFile of a new file whose file-making command the card carries out while the answer is
 * lost on its way back (the card's transmit throws): the call raises, and no token finds a
 * file that the provider never stored. A family that finds its object all the same stores it
 * whole.
 */
abstract class StoreFailureTest extends DeliverableSuite {
    StoreFailureTest(Deliverable corvex) {
        super(corvex);
    }

    private static final int KEPT = 0xF001;
    private static final int MADE = 0xF003;
    private static final int MADE_SIZE = 2048;

    /**
     * The first bytes of the command by which each family's card makes a new file: where a
     * file is made in several steps, the one that names the made object, or makes it.
     */
    private static final Map<String, String> FILE_MAKING = Map.of(
        "DataStore", "802050000401",
        "Velt16", "00E00000",
        "Velt42", "00E00000",
        "Java", "80160100",
        "Minsa", "80090100",
        "Vuvizoduv", "00E00100",
        "Gost", "80122000",
        "Gost2", "804C3001");

    static Stream<WalkFamily> families() {
        return FILE_MAKING.keySet().stream().sorted().map(card -> WalkFamilies.ALL.stream()
            .filter(f -> f.cardFamily.equals(card)).findFirst().orElseThrow());
    }

    /** The first command whose hexadecimal begins with `start` is carried out, its answer lost. */
    private static SimulatedCard.Interceptor answerLostOf(SimulatedCard card, String start) {
        AtomicBoolean done = new AtomicBoolean();
        return command -> {
            if (Hex.text(command).startsWith(start) && done.compareAndSet(false, true)) {
                card.carryOut(command);
                throw new CardException("answer lost");
            }
            return null;
        };
    }

    private static byte[] pattern(int length, int start) {
        byte[] out = new byte[length];
        for (int i = 0; i < length; i++) {
            out[i] = (byte) (start + 7 * i + (i >> 8));
        }
        return out;
    }

    private long openToken(SimulatedCard card, WalkFamily family, boolean create) throws Exception {
        long handle = corvex.createToken(card);
        corvex.Login(card, handle, family.userPin().toCharArray());
        corvex.openDir(card, handle, family.container(), create);
        return handle;
    }

    private byte[] read(SimulatedCard card, long handle, int file) throws Exception {
        byte[] content = new byte[corvex.getFileSize(card, handle, file)];
        corvex.readFile(card, handle, file, 0, content);
        return content;
    }

    @ParameterizedTest
    @MethodSource("families")
    void aStoreWhoseCreateAnswerIsLostLeavesNoFile(WalkFamily family) throws Exception {
        byte[] kept = pattern(64, 0x11);
        byte[] data = pattern(361, 0xA7);
        try (SimulatedCard card = new SimulatedCard(family.cardFamily)) {
            long first = openToken(card, family, true);
            corvex.storeFile(card, first, KEPT, kept, false);
            card.intercept(answerLostOf(card, FILE_MAKING.get(family.cardFamily)));
            boolean failed = false;
            try {
                corvex.storeFile(card, first, MADE, data, false);
            } catch (Exception e) {
                failed = true;
            }
            card.intercept(null);
            corvex.destroyToken(card, first);

            long fresh = openToken(card, family, false);
            if (failed) {
                Expect.fails(FileNotFoundException.class, "File not found",
                             () -> corvex.getFileSize(card, fresh, MADE));
                corvex.storeFile(card, fresh, MADE, data, false);
            }
            byte[] whole = Arrays.copyOf(data, MADE_SIZE);
            assertArrayEquals(whole, read(card, fresh, MADE));
            assertArrayEquals(kept, read(card, fresh, KEPT));
            corvex.destroyToken(card, fresh);
        }
    }
}
