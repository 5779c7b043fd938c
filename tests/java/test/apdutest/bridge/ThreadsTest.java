package apdutest.bridge;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import apdutest.cards.Hex;
import apdutest.cards.SimulatedCard;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.concurrent.atomic.AtomicReference;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.Timeout;

/**
 * Threads opening, using and closing tokens on their own cards at the same time, the module
 * being released and re-created among them whenever the count of tokens falls to zero; a
 * token being opened holds up no other token's destruction, which also works from inside a
 * card's transmit, where a call on the token whose exchange is under way is refused. Waits that would show a deadlock are bounded only so that a failure ends
 * the run; no assertion depends on how long anything takes.
 */
@Timeout(120)
abstract class ThreadsTest extends DeliverableSuite {
    private static final String[] FAMILIES = {
        "DataStore", "Velt16", "Java", "Minsa", "Vuvizoduv", "Gost", "Gost2", "Velt42b",
    };
    private static final int ROUNDS = 40;
    private static final long GUARD_SECONDS = 60;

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

    @Test
    void creatingATokenHoldsUpNoDestroyInTheDeliverable() throws Exception {
        try (SimulatedCard opening = new SimulatedCard("Gost2");
             SimulatedCard other = new SimulatedCard("Gost")) {
            long otherHandle = corvex.createToken(other);
            CountDownLatch inTransmit = new CountDownLatch(1);
            CountDownLatch release = new CountDownLatch(1);
            opening.intercept(command -> {
                inTransmit.countDown();
                try {
                    release.await(GUARD_SECONDS, TimeUnit.SECONDS);
                } catch (InterruptedException e) {
                    Thread.currentThread().interrupt();
                }
                return null;
            });
            AtomicReference<Long> opened = new AtomicReference<>();
            Thread create = new Thread(() -> {
                try {
                    opened.set(corvex.createToken(opening));
                } catch (Exception e) {
                    opened.set(0L);
                }
            });
            create.start();
            assertTrue(inTransmit.await(GUARD_SECONDS, TimeUnit.SECONDS));
            Thread destroy = new Thread(() -> {
                try {
                    corvex.destroyToken(other, otherHandle);
                } catch (Exception e) {
                    throw new IllegalStateException(e);
                }
            });
            destroy.start();
            destroy.join(TimeUnit.SECONDS.toMillis(GUARD_SECONDS));
            boolean destroyReturnedFirst = !destroy.isAlive() && create.isAlive();
            release.countDown();
            destroy.join();
            create.join();
            assertTrue(destroyReturnedFirst, "destroyToken waited for a token being opened");
            assertNotEquals(0L, opened.get());
            corvex.destroyToken(opening, opened.get());
        }
    }

    @Test
    void aDestroyMadeFromInsideTransmitOnTheSameThreadWorks() throws Exception {
        try (SimulatedCard opening = new SimulatedCard("Gost2");
             SimulatedCard other = new SimulatedCard("Gost")) {
            long otherHandle = corvex.createToken(other);
            AtomicReference<Throwable> inner = new AtomicReference<>();
            AtomicBoolean done = new AtomicBoolean();
            opening.intercept(command -> {
                if (done.compareAndSet(false, true)) {
                    try {
                        corvex.destroyToken(other, otherHandle);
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
            corvex.destroyToken(opening, handle);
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
