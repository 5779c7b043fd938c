package apdutest.bridge;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import apdutest.cards.Hex;
import apdutest.cards.SimulatedCard;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.concurrent.Callable;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.concurrent.atomic.AtomicLong;
import java.util.concurrent.atomic.AtomicReference;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.Timeout;
import org.junit.jupiter.api.function.Executable;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * Threads opening, using and closing tokens on their own cards at the same time, the module
 * being released and re-created among them whenever the count of tokens falls to zero.
 * Creations on one card take turns, and a token being opened holds up nothing else: no call
 * on an open token, no destruction, no creation on another card. All of that also works from
 * inside a card's transmit, where only a call on the token whose exchange is under way is
 * refused, and so is a creation or a call whose wait would close a circle of threads each
 * waiting for the next. Waits that would show a deadlock are bounded only so that a failure
 * ends the run; no assertion of a sound library depends on how long anything takes.
 */
@Timeout(120)
abstract class ThreadsTest extends DeliverableSuite {
    private static final String[] FAMILIES = {
        "DataStore", "Velt16", "Java", "Minsa", "Vuvizoduv", "Gost", "Gost2", "Velt42b",
    };
    private static final int ROUNDS = 40;
    private static final long GUARD_SECONDS = 60;
    /** How long a creation that should wait its turn is given to show that it does not. */
    private static final long GRACE_SECONDS = 1;
    /** Creations at once on one card, and how many times they are started together. */
    private static final int AT_ONCE = 8;
    private static final int SHARED_CARD_ROUNDS = 25;

    ThreadsTest(Deliverable corvex) {
        super(corvex);
    }

    private void work(String family, int seed) throws Exception {
        try (SimulatedCard card = new SimulatedCard(family);
             SimulatedCard spare = new SimulatedCard(family)) {
            for (int round = 0; round < ROUNDS; round++) {
                long handle = corvex.createToken(card);
                assertNotEquals(0L, handle);
                Expect.blankDirList(family, () -> corvex.getDirList(card, handle));
                Expect.unknownError(corvex, () -> corvex.closeDir(card, handle, false));
                if ((round + seed) % 3 == 0) {
                    // Two tokens of one thread at once.
                    long second = corvex.createToken(spare);
                    assertNotEquals(handle, second);
                    corvex.destroyToken(spare, second);
                }
                corvex.destroyToken(card, handle);
                Expect.unknownError(corvex, () -> corvex.destroyToken(card, handle));
            }
        }
    }

    @Test
    void tokensOnSeparateCardsDoNotDisturbEachOther() throws Exception {
        ConcurrentLinkedQueue<Throwable> failures = new ConcurrentLinkedQueue<>();
        CountDownLatch start = new CountDownLatch(1);
        List<Thread> threads = new ArrayList<>();
        for (int i = 0; i < FAMILIES.length * 2; i++) {
            String family = FAMILIES[i % FAMILIES.length];
            int seed = i;
            Thread t = new Thread(() -> {
                try {
                    start.await();
                    work(family, seed);
                } catch (Throwable e) {
                    failures.add(e);
                }
            }, "token-" + i + "-" + family);
            threads.add(t);
            t.start();
        }
        start.countDown();
        for (Thread t : threads) {
            t.join();
        }
        assertEquals(List.of(), new ArrayList<>(failures));
    }

    @Test
    void failuresOnOneThreadStayOnThatThread() throws Exception {
        ConcurrentLinkedQueue<Throwable> failures = new ConcurrentLinkedQueue<>();
        Thread refused = new Thread(() -> {
            try (SimulatedCard card = new SimulatedCard("Karo")) {
                for (int i = 0; i < ROUNDS; i++) {
                    Expect.noApplet(corvex, () -> corvex.createToken(card));
                }
            } catch (Throwable e) {
                failures.add(e);
            }
        });
        Thread opened = new Thread(() -> {
            try {
                work("Gost2", 1);
            } catch (Throwable e) {
                failures.add(e);
            }
        });
        refused.start();
        opened.start();
        refused.join();
        opened.join();
        assertEquals(List.of(), new ArrayList<>(failures));
    }

    /**
     * Runs the call on a thread of its own; a failure lands in `failures`. A thread stuck for
     * good in the library does not keep the virtual machine from ending.
     */
    private static Thread beside(String name, ConcurrentLinkedQueue<Throwable> failures,
                                 Executable call) {
        Thread t = new Thread(() -> {
            try {
                call.execute();
            } catch (Throwable e) {
                failures.add(e);
            }
        }, name);
        t.setDaemon(true);
        t.start();
        return t;
    }

    /**
     * Java code that the card's transmit runs once, at the first command it receives on the
     * named thread, before the card answers; a failure lands in `failures`.
     */
    private static SimulatedCard.Interceptor onFirstCommandOf(
            String thread, ConcurrentLinkedQueue<Throwable> failures, Executable code) {
        AtomicBoolean ran = new AtomicBoolean();
        return command -> {
            if (Thread.currentThread().getName().equals(thread) && ran.compareAndSet(false, true)) {
                try {
                    code.execute();
                } catch (Throwable e) {
                    failures.add(e);
                }
            }
            return null;
        };
    }

    /** Waits for the threads to end; one that has not ended by then is stuck for good. */
    private static void joinAll(List<Thread> threads) throws InterruptedException {
        for (Thread t : threads) {
            t.join(TimeUnit.SECONDS.toMillis(GUARD_SECONDS));
            assertFalse(t.isAlive(), () -> t.getName() + " is stuck");
        }
    }

    /**
     * One creation stopped inside its card's transmit. A second creation on the same card,
     * through a card object of its own (for libCorvex a card service of its own), sends
     * nothing until the first has finished, while the destruction of an open token, a call on
     * another one, a creation on another card and one on a card of the same model go through
     * meanwhile.
     */
    @Test
    void creationsOnOneCardTakeTurnsAndHoldUpNothingElse() throws Exception {
        try (SimulatedCard opening = new SimulatedCard("Gost2");
             SimulatedCard other = new SimulatedCard("Gost");
             SimulatedCard busy = new SimulatedCard("DataStore");
             SimulatedCard elsewhere = new SimulatedCard("Minsa");
             SimulatedCard twin = new SimulatedCard("Gost2")) {
            long otherHandle = corvex.createToken(other);
            long busyHandle = corvex.createToken(busy);
            // The thread of every command the shared card receives, in the card's order.
            List<String> senders = Collections.synchronizedList(new ArrayList<>());
            CountDownLatch inTransmit = new CountDownLatch(1);
            CountDownLatch release = new CountDownLatch(1);
            CountDownLatch secondSent = new CountDownLatch(1);
            opening.intercept(command -> {
                String thread = Thread.currentThread().getName();
                senders.add(thread);
                if (thread.equals("second-creation")) {
                    secondSent.countDown();
                } else if (inTransmit.getCount() > 0) {
                    inTransmit.countDown();
                    try {
                        release.await(GUARD_SECONDS, TimeUnit.SECONDS);
                    } catch (InterruptedException e) {
                        Thread.currentThread().interrupt();
                    }
                }
                return null;
            });
            ConcurrentLinkedQueue<Throwable> failures = new ConcurrentLinkedQueue<>();
            long[] opened = new long[4];
            Thread first = beside("first-creation", failures,
                                  () -> opened[0] = corvex.createToken(opening));
            assertTrue(inTransmit.await(GUARD_SECONDS, TimeUnit.SECONDS));
            Thread second = beside("second-creation", failures,
                                   () -> opened[1] = corvex.createToken(opening));
            Thread destroy = beside("destroy", failures,
                                    () -> corvex.destroyToken(other, otherHandle));
            Thread call = beside("call", failures, () -> Expect.blankDirList(
                "DataStore", () -> corvex.getDirList(busy, busyHandle)));
            Thread creation = beside("creation-elsewhere", failures,
                                     () -> opened[2] = corvex.createToken(elsewhere));
            Thread sameModel = beside("creation-on-twin", failures,
                                      () -> opened[3] = corvex.createToken(twin));
            List<Thread> unhindered = List.of(destroy, call, creation, sameModel);
            // All of them well before the first creation's transmit gives up waiting.
            long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(GUARD_SECONDS / 2);
            for (Thread t : unhindered) {
                t.join(Math.max(1, TimeUnit.NANOSECONDS.toMillis(deadline - System.nanoTime())));
            }
            List<String> heldUp = new ArrayList<>();
            for (Thread t : unhindered) {
                if (t.isAlive()) {
                    heldUp.add(t.getName());
                }
            }
            boolean firstStillInTransmit = first.isAlive();
            // Room for a second creation that does not wait its turn to show itself; a
            // creation that waits sends nothing here, whatever the time given.
            secondSent.await(GRACE_SECONDS, TimeUnit.SECONDS);
            release.countDown();
            for (Thread t : List.of(first, second, destroy, call, creation, sameModel)) {
                t.join();
            }
            assertEquals(List.of(), new ArrayList<>(failures));
            assertEquals(List.of(), heldUp, "waited for a creation on another card");
            assertTrue(firstStillInTransmit);
            assertTrue(senders.lastIndexOf("first-creation") < senders.indexOf("second-creation"),
                       () -> "the creations' commands interleaved: " + senders);
            for (long handle : opened) {
                assertNotEquals(0L, handle);
            }
            corvex.destroyToken(opening, opened[0]);
            corvex.destroyToken(opening, opened[1]);
            Expect.blankDirList("Minsa", () -> corvex.getDirList(elsewhere, opened[2]));
            corvex.destroyToken(elsewhere, opened[2]);
            Expect.blankDirList("Gost2", () -> corvex.getDirList(twin, opened[3]));
            corvex.destroyToken(twin, opened[3]);
            Expect.unknownError(corvex, () -> corvex.destroyToken(other, otherHandle));
            corvex.destroyToken(busy, busyHandle);
        }
    }

    /** What a call gives, its value or its exception, as one text to compare. */
    private static String outcome(Callable<String> call) {
        try {
            return "= " + call.call();
        } catch (Exception e) {
            return "! " + e.getClass().getName() + ": " + e.getMessage();
        }
    }

    /**
     * Many creations at once on one card, each through a card object of its own making (for
     * libCorvex a new card service every time, as a provider may ask its smart card for one
     * per call): they take turns, so every token comes out as a token opened alone does.
     */
    @Test
    void manyCreationsAtOnceOnOneCardEachComeOutAsATokenOpenedAlone() throws Exception {
        String[][] cards = {{"Minsa", "Gost", "Java"}, {"Vuvizoduv", "Java"}};
        for (String[] applets : cards) {
            try (SimulatedCard card = new SimulatedCard(applets[0])) {
                for (int i = 1; i < applets.length; i++) {
                    card.with(applets[i]);
                }
                long alone = corvex.createToken(card);
                String serial = corvex.getTokenSerial(card, alone);
                String dirList = outcome(() -> corvex.getDirList(card, alone));
                corvex.destroyToken(card, alone);
                for (int round = 0; round < SHARED_CARD_ROUNDS; round++) {
                    ConcurrentLinkedQueue<Throwable> failures = new ConcurrentLinkedQueue<>();
                    CountDownLatch start = new CountDownLatch(1);
                    long[] opened = new long[AT_ONCE];
                    List<Thread> threads = new ArrayList<>();
                    for (int i = 0; i < AT_ONCE; i++) {
                        int slot = i;
                        threads.add(beside("creation-" + i, failures, () -> {
                            assertTrue(start.await(GUARD_SECONDS, TimeUnit.SECONDS));
                            opened[slot] = corvex.createToken(card);
                        }));
                    }
                    start.countDown();
                    joinAll(threads);
                    // The tokens share the card too: their calls go one at a time here, as a
                    // provider that shares one card between tokens on several threads orders
                    // them itself.
                    List<String> seen = new ArrayList<>();
                    for (long handle : opened) {
                        if (handle != 0) {
                            seen.add(corvex.getTokenSerial(card, handle) + " "
                                     + outcome(() -> corvex.getDirList(card, handle)));
                            corvex.destroyToken(card, handle);
                        }
                    }
                    String context = String.join("+", applets) + ", round " + round;
                    assertEquals(List.of(), new ArrayList<>(failures), context);
                    assertEquals(Collections.nCopies(AT_ONCE, serial + " " + dirList), seen,
                                 context);
                }
            }
        }
    }

    /**
     * A circle of creations through `size` cards: thread i opens a token on card i, and once
     * every thread is inside its card's transmit, that transmit opens a token on the next
     * card, on which the next thread is creating. Each inner creation would wait for the next
     * thread's creation to end. The one whose wait would close the circle is refused at once
     * with "Unknown error"; the others wait their turn and go through, and so do all the
     * outer creations.
     */
    @ParameterizedTest(name = "{0} cards")
    @ValueSource(ints = {2, 3})
    void creationsWaitingForEachOtherRoundACircleOfCardsDoNotHang(int size) throws Exception {
        String[] families = {"Gost2", "Gost", "DataStore"};
        List<SimulatedCard> cards = new ArrayList<>();
        try {
            for (int i = 0; i < size; i++) {
                cards.add(new SimulatedCard(families[i]));
            }
            CountDownLatch allInside = new CountDownLatch(size);
            ConcurrentLinkedQueue<Throwable> failures = new ConcurrentLinkedQueue<>();
            long[] outer = new long[size];
            long[] inner = new long[size];
            Throwable[] refused = new Throwable[size];
            List<Thread> threads = new ArrayList<>();
            for (int i = 0; i < size; i++) {
                int slot = i;
                SimulatedCard next = cards.get((i + 1) % size);
                cards.get(i).intercept(onFirstCommandOf("circle-" + i, failures, () -> {
                    allInside.countDown();
                    assertTrue(allInside.await(GUARD_SECONDS, TimeUnit.SECONDS));
                    try {
                        inner[slot] = corvex.createToken(next);
                    } catch (Exception e) {
                        refused[slot] = e;
                    }
                }));
            }
            for (int i = 0; i < size; i++) {
                int slot = i;
                threads.add(beside("circle-" + i, failures,
                                   () -> outer[slot] = corvex.createToken(cards.get(slot))));
            }
            joinAll(threads);
            assertEquals(List.of(), new ArrayList<>(failures));
            int refusals = 0;
            for (int i = 0; i < size; i++) {
                assertNotEquals(0L, outer[i]);
                SimulatedCard next = cards.get((i + 1) % size);
                Throwable thrown = refused[i];
                if (thrown != null) {
                    refusals++;
                    Expect.unknownError(corvex, () -> {
                        throw thrown;
                    });
                } else {
                    long handle = inner[i];
                    Expect.blankDirList(families[(i + 1) % size],
                                        () -> corvex.getDirList(next, handle));
                    corvex.destroyToken(next, handle);
                }
            }
            assertEquals(1, refusals);
            for (int i = 0; i < size; i++) {
                corvex.destroyToken(cards.get(i), outer[i]);
            }
        } finally {
            for (SimulatedCard card : cards) {
                card.close();
            }
        }
    }

    /**
     * Thread "call" is in a call on an open token, and that token's card's transmit opens a
     * token on a second card; thread "creation" is opening a token on that second card, and
     * its card's transmit calls on the open token. Each inner step would wait for the other
     * thread's outer one. The one whose wait would close the circle is refused at once with
     * "Unknown error"; the other goes through once that outer step has ended, and so do both
     * outer steps.
     */
    @Test
    void aCallAndACreationWaitingForEachOtherDoNotHang() throws Exception {
        try (SimulatedCard open = new SimulatedCard("DataStore");
             SimulatedCard opening = new SimulatedCard("Gost2")) {
            long openHandle = corvex.createToken(open);
            String serial = corvex.getTokenSerial(open, openHandle);
            CountDownLatch calling = new CountDownLatch(1);
            CountDownLatch creating = new CountDownLatch(1);
            ConcurrentLinkedQueue<Throwable> failures = new ConcurrentLinkedQueue<>();
            AtomicLong innerHandle = new AtomicLong();
            AtomicReference<String> innerSerial = new AtomicReference<>();
            List<Throwable> refused = Collections.synchronizedList(new ArrayList<>());
            open.intercept(onFirstCommandOf("call", failures, () -> {
                calling.countDown();
                assertTrue(creating.await(GUARD_SECONDS, TimeUnit.SECONDS));
                try {
                    innerHandle.set(corvex.createToken(opening));
                } catch (Exception e) {
                    refused.add(e);
                }
            }));
            opening.intercept(onFirstCommandOf("creation", failures, () -> {
                creating.countDown();
                assertTrue(calling.await(GUARD_SECONDS, TimeUnit.SECONDS));
                try {
                    innerSerial.set(corvex.getTokenSerial(open, openHandle));
                } catch (Exception e) {
                    refused.add(e);
                }
            }));
            long[] opened = new long[1];
            Thread call = beside("call", failures, () -> assertEquals(
                serial, corvex.getTokenSerial(open, openHandle)));
            Thread creation = beside("creation", failures,
                                     () -> opened[0] = corvex.createToken(opening));
            joinAll(List.of(call, creation));
            assertEquals(List.of(), new ArrayList<>(failures));
            assertEquals(1, refused.size(), () -> "refused: " + refused);
            Expect.unknownError(corvex, () -> {
                throw refused.get(0);
            });
            assertNotEquals(0L, opened[0]);
            if (innerHandle.get() != 0) {
                Expect.blankDirList("Gost2", () -> corvex.getDirList(opening, innerHandle.get()));
                corvex.destroyToken(opening, innerHandle.get());
            } else {
                assertEquals(serial, innerSerial.get());
            }
            corvex.destroyToken(opening, opened[0]);
            corvex.destroyToken(open, openHandle);
        }
    }

    @Test
    void aDestroyOrACreationMadeFromInsideTransmitOnTheSameThreadWorks() throws Exception {
        try (SimulatedCard opening = new SimulatedCard("Gost2");
             SimulatedCard other = new SimulatedCard("Gost");
             SimulatedCard third = new SimulatedCard("DataStore")) {
            long otherHandle = corvex.createToken(other);
            AtomicReference<Throwable> inner = new AtomicReference<>();
            AtomicLong innerHandle = new AtomicLong();
            AtomicBoolean done = new AtomicBoolean();
            opening.intercept(command -> {
                if (done.compareAndSet(false, true)) {
                    try {
                        corvex.destroyToken(other, otherHandle);
                        // The creation under way does not hold this one up on its own thread.
                        innerHandle.set(corvex.createToken(third));
                    } catch (Throwable e) {
                        inner.set(e);
                    }
                }
                return null;
            });
            long handle = corvex.createToken(opening);
            assertTrue(done.get());
            assertEquals(null, inner.get());
            Expect.unknownError(corvex, () -> corvex.destroyToken(other, otherHandle));
            Expect.blankDirList("DataStore", () -> corvex.getDirList(third, innerHandle.get()));
            corvex.destroyToken(third, innerHandle.get());
            corvex.destroyToken(opening, handle);
        }
    }

    /**
     * Thread "creation" opens a token on one card, and that card's transmit calls a method of
     * an open token. Thread "call" is in a call on that open token, and the transmit of its
     * card opens a token on a third card. The inner call waits for the call under way on its
     * token, whose inner creation waits for nothing: everything goes through.
     */
    @Test
    void aCallOnAnOpenTokenFromInsideACreationMeetsACreationFromInsideThatTokensCall()
            throws Exception {
        try (SimulatedCard opening = new SimulatedCard("Gost2");
             SimulatedCard open = new SimulatedCard("DataStore");
             SimulatedCard third = new SimulatedCard("Gost")) {
            long openHandle = corvex.createToken(open);
            String serial = corvex.getTokenSerial(open, openHandle);
            CountDownLatch creating = new CountDownLatch(1);
            CountDownLatch calling = new CountDownLatch(1);
            AtomicReference<String> serialInside = new AtomicReference<>();
            AtomicLong thirdHandle = new AtomicLong();
            ConcurrentLinkedQueue<Throwable> failures = new ConcurrentLinkedQueue<>();
            opening.intercept(onFirstCommandOf("creation", failures, () -> {
                creating.countDown();
                // The other thread's call on the open token is under way.
                assertTrue(calling.await(GUARD_SECONDS, TimeUnit.SECONDS));
                serialInside.set(corvex.getTokenSerial(open, openHandle));
            }));
            open.intercept(onFirstCommandOf("call", failures, () -> {
                calling.countDown();
                thirdHandle.set(corvex.createToken(third));
            }));
            long[] opened = new long[1];
            Thread creation = beside("creation", failures,
                                     () -> opened[0] = corvex.createToken(opening));
            assertTrue(creating.await(GUARD_SECONDS, TimeUnit.SECONDS));
            Thread call = beside("call", failures,
                                 () -> assertEquals(serial, corvex.getTokenSerial(open, openHandle)));
            joinAll(List.of(creation, call));
            assertEquals(List.of(), new ArrayList<>(failures));
            assertEquals(serial, serialInside.get());
            assertNotEquals(0L, opened[0]);
            assertNotEquals(0L, thirdHandle.get());
            Expect.blankDirList("Gost", () -> corvex.getDirList(third, thirdHandle.get()));
            corvex.destroyToken(third, thirdHandle.get());
            corvex.destroyToken(opening, opened[0]);
            corvex.destroyToken(open, openHandle);
        }
    }

    /**
     * Thread "creation" opens a token on one card, and that card's transmit enters a Java
     * monitor. Thread "holder" holds that monitor while it opens a token on another card,
     * which waits for nothing: both creations go through.
     */
    @Test
    void aCreationInsideAMonitorMeetsACreationWhoseTransmitEntersIt() throws Exception {
        try (SimulatedCard opening = new SimulatedCard("Gost2");
             SimulatedCard other = new SimulatedCard("Gost")) {
            Object monitor = new Object();
            CountDownLatch creating = new CountDownLatch(1);
            CountDownLatch held = new CountDownLatch(1);
            AtomicBoolean entered = new AtomicBoolean();
            ConcurrentLinkedQueue<Throwable> failures = new ConcurrentLinkedQueue<>();
            opening.intercept(onFirstCommandOf("creation", failures, () -> {
                creating.countDown();
                assertTrue(held.await(GUARD_SECONDS, TimeUnit.SECONDS));
                synchronized (monitor) {
                    entered.set(true);
                }
            }));
            long[] opened = new long[2];
            Thread creation = beside("creation", failures,
                                     () -> opened[0] = corvex.createToken(opening));
            assertTrue(creating.await(GUARD_SECONDS, TimeUnit.SECONDS));
            Thread holder = beside("holder", failures, () -> {
                synchronized (monitor) {
                    held.countDown();
                    opened[1] = corvex.createToken(other);
                }
            });
            joinAll(List.of(creation, holder));
            assertEquals(List.of(), new ArrayList<>(failures));
            assertTrue(entered.get());
            assertNotEquals(0L, opened[0]);
            assertNotEquals(0L, opened[1]);
            Expect.blankDirList("Gost", () -> corvex.getDirList(other, opened[1]));
            corvex.destroyToken(other, opened[1]);
            corvex.destroyToken(opening, opened[0]);
        }
    }

    private static byte[] filled(int length, int value) {
        byte[] out = new byte[length];
        Arrays.fill(out, (byte) value);
        return out;
    }

    @Test
    void aCallOnTheTokenWhoseExchangeIsUnderWayIsRefusedFromInsideTransmit() throws Exception {
        try (SimulatedCard card = new SimulatedCard("Gost2")) {
            long handle = corvex.createToken(card);
            corvex.Login(card, handle, "123456".toCharArray());
            corvex.openDir(card, handle, "cc01", true);
            byte[] header = filled(100, 0x11);
            corvex.storeFile(card, handle, 0xF003, header, false);
            // The key file goes to the card in several writes. Java code that the card's
            // transmit runs at the first of them asks for the size of the header file, which
            // would select that file under the writes still to come.
            byte[] key = filled(600, 0x22);
            AtomicInteger reentered = new AtomicInteger();
            AtomicReference<Throwable> inner = new AtomicReference<>();
            card.intercept(command -> {
                if (Hex.text(command).contains("22222222") && reentered.getAndIncrement() == 0) {
                    try {
                        corvex.getFileSize(card, handle, 0xF003);
                    } catch (Throwable e) {
                        inner.set(e);
                    }
                }
                return null;
            });
            corvex.storeFile(card, handle, 0xF001, key, false);
            card.intercept(null);

            byte[] headerBack = new byte[header.length];
            corvex.readFile(card, handle, 0xF003, 0, headerBack);
            assertArrayEquals(header, headerBack, "the header file took the key's bytes");
            byte[] keyBack = new byte[key.length];
            corvex.readFile(card, handle, 0xF001, 0, keyBack);
            assertArrayEquals(key, keyBack);
            Expect.unknownError(corvex, () -> {
                if (inner.get() != null) {
                    throw inner.get();
                }
            });
            // The token is still there for the calls that follow.
            assertEquals(2048, corvex.getFileSize(card, handle, 0xF003));
            corvex.destroyToken(card, handle);
        }
    }
}
