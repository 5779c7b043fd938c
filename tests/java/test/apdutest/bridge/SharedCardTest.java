package apdutest.bridge;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;

import apdutest.cards.SimulatedCard;
import apdutest.walk.WalkFamilies;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;
import org.junit.jupiter.api.Timeout;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * Two tokens of one card, each used by a thread of its own, as a provider that opens a token
 * for every key it hands out uses them: their calls come in any order, and each must still
 * reach its own file and find the card as the other token's calls left it. One thread stores a
 * file over and over while the other reads another file of the same container; and one thread
 * reads while the other opens and closes tokens on the card. Every call succeeds, every read
 * gives the bytes of its own file, and a new token finds what the last store wrote.
 */
@Timeout(120)
abstract class SharedCardTest extends DeliverableSuite {
    private static final String CONTAINER = "cc01";
    private static final int HEADER = 0xF003;
    private static final int NAME = 0xF006;
    private static final int HEADER_SIZE = 2048;
    private static final int NAME_SIZE = 96;
    /** What the header's stores write, a few blocks of every family. */
    private static final int STORED = 300;
    /** Rounds each thread makes at least, and how many times as many at most. */
    private static final int ROUNDS = 40;
    private static final int ROUND_CAP = 4;
    private static final long GUARD_SECONDS = 60;

    SharedCardTest(Deliverable corvex) {
        super(corvex);
    }

    /** Bytes that tell one store from another, and each file from the other. */
    private static byte[] pattern(int length, int seed) {
        byte[] out = new byte[length];
        for (int i = 0; i < length; i++) {
            out[i] = (byte) (seed * 31 + i);
        }
        return out;
    }

    private static byte[] name() {
        return pattern(NAME_SIZE, 0x4E);
    }

    private static byte[] header(int round) {
        return pattern(STORED, round);
    }

    private static String userPin(String family) {
        return WalkFamilies.forCard(family).orElseThrow().userPin();
    }

    /** The token logs in, and stores the container with both files. */
    private void storeBoth(SimulatedCard card, String family, long handle) throws Exception {
        corvex.Login(card, handle, userPin(family).toCharArray());
        corvex.openDir(card, handle, CONTAINER, true);
        corvex.storeFile(card, handle, NAME, name(), false);
        corvex.storeFile(card, handle, HEADER, header(-1), false);
    }

    /** A token that reads the container, opened without logging in: the files read freely. */
    private long reader(SimulatedCard card) throws Exception {
        long handle = corvex.createToken(card);
        corvex.openDir(card, handle, CONTAINER, false);
        return handle;
    }

    private void readsName(SimulatedCard card, long handle) throws Exception {
        assertEquals(NAME_SIZE, corvex.getFileSize(card, handle, NAME));
        byte[] back = new byte[NAME_SIZE];
        corvex.readFile(card, handle, NAME, 0, back);
        assertArrayEquals(name(), back, "the name file's bytes");
    }

    /** What a new token finds: the name as first stored, the header as last stored. */
    private void newTokenFinds(SimulatedCard card, byte[] lastHeader) throws Exception {
        long handle = reader(card);
        readsName(card, handle);
        assertEquals(HEADER_SIZE, corvex.getFileSize(card, handle, HEADER));
        byte[] back = new byte[lastHeader.length];
        corvex.readFile(card, handle, HEADER, 0, back);
        assertArrayEquals(lastHeader, back, "the header file's bytes");
        corvex.destroyToken(card, handle);
    }

    /** One round of a thread's work; rounds are counted from 0. */
    @FunctionalInterface
    private interface Round {
        void run(int round) throws Exception;
    }

    /**
     * Runs each body round after round on a thread of its own, all at once: each at least
     * {@code rounds} times, and on while another still has rounds to go, so that their calls
     * meet throughout (at most {@link #ROUND_CAP} times as many). The failures are returned; a
     * thread stops at its first.
     */
    private static List<Throwable> together(int rounds, Round... bodies)
            throws InterruptedException {
        ConcurrentLinkedQueue<Throwable> failures = new ConcurrentLinkedQueue<>();
        CountDownLatch start = new CountDownLatch(1);
        AtomicInteger unfinished = new AtomicInteger(bodies.length);
        List<Thread> threads = new ArrayList<>();
        for (int i = 0; i < bodies.length; i++) {
            Round body = bodies[i];
            Thread t = new Thread(() -> {
                boolean counted = false;
                try {
                    start.await();
                    for (int round = 0; round < rounds * ROUND_CAP; round++) {
                        if (round == rounds) {
                            unfinished.decrementAndGet();
                            counted = true;
                        }
                        if (counted && unfinished.get() == 0) {
                            break;
                        }
                        body.run(round);
                    }
                } catch (Throwable e) {
                    failures.add(e);
                } finally {
                    if (!counted) {
                        unfinished.decrementAndGet();
                    }
                }
            }, "shared-card-" + i);
            // A thread stuck for good in the library does not keep the virtual machine from
            // ending.
            t.setDaemon(true);
            threads.add(t);
            t.start();
        }
        start.countDown();
        for (Thread t : threads) {
            t.join(TimeUnit.SECONDS.toMillis(GUARD_SECONDS));
            assertFalse(t.isAlive(), () -> t.getName() + " is stuck");
        }
        return new ArrayList<>(failures);
    }

    @ParameterizedTest(name = "{0}")
    @ValueSource(strings = {
        "DataStore", "Velt16", "Velt42", "Java", "Minsa", "Vuvizoduv", "Gost", "Gost2"})
    void aWriterAndAReaderOnSeparateFilesEachReachTheirOwn(String family) throws Exception {
        try (SimulatedCard card = new SimulatedCard(family)) {
            card.recordCommands(false);
            // Opening a token selects every probed applet, which on some cards ends the login:
            // the writer logs in once both tokens are open.
            long writer = corvex.createToken(card);
            long reader = corvex.createToken(card);
            storeBoth(card, family, writer);
            corvex.openDir(card, reader, CONTAINER, false);
            AtomicInteger lastStored = new AtomicInteger(-1);
            List<Throwable> failures = together(
                ROUNDS,
                round -> {
                    byte[] data = header(round);
                    corvex.storeFile(card, writer, HEADER, data, false);
                    lastStored.set(round);
                    byte[] back = new byte[STORED];
                    corvex.readFile(card, writer, HEADER, 0, back);
                    assertArrayEquals(data, back, "the header file's bytes, round " + round);
                },
                round -> readsName(card, reader));
            assertEquals(List.of(), failures);
            corvex.destroyToken(card, reader);
            corvex.destroyToken(card, writer);
            newTokenFinds(card, header(lastStored.get()));
        }
    }

    @ParameterizedTest(name = "{0}")
    @ValueSource(strings = {
        "DataStore", "Velt16", "Velt42", "Java", "Minsa", "Vuvizoduv", "Gost", "Gost2"})
    void callsBesideCreationsOnTheSameCardKeepTheirFiles(String family) throws Exception {
        try (SimulatedCard card = new SimulatedCard(family)) {
            card.recordCommands(false);
            long owner = corvex.createToken(card);
            storeBoth(card, family, owner);
            corvex.destroyToken(card, owner);
            long reader = reader(card);
            String list = corvex.getDirList(card, reader);
            List<Throwable> failures = together(
                ROUNDS,
                round -> {
                    readsName(card, reader);
                    byte[] back = new byte[STORED];
                    corvex.readFile(card, reader, HEADER, 0, back);
                    assertArrayEquals(header(-1), back, "the header file's bytes");
                    assertEquals(list, corvex.getDirList(card, reader));
                },
                round -> corvex.destroyToken(card, corvex.createToken(card)));
            assertEquals(List.of(), failures);
            assertEquals(CONTAINER, list);
            corvex.destroyToken(card, reader);
            newTokenFinds(card, header(-1));
        }
    }
}
