package apdutest.bridge;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;

import apdutest.cards.SimulatedCard;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.CountDownLatch;
import org.junit.jupiter.api.Test;
import ru.brennic.quorvel.morvane.rvk.j6cf.CorvexJ6CF;

/**
 * Threads opening, using and closing tokens on their own cards at the same time, the module
 * being released and re-created among them whenever the count of tokens falls to zero.
 */
class ThreadsTest {
    private static final String[] FAMILIES = {
        "DataStore", "Velt16", "Java", "Minsa", "Vuvizoduv", "Gost", "Gost2", "Velt42b",
    };
    private static final int ROUNDS = 40;

    private static void work(String family, int seed) throws Exception {
        try (SimulatedCard card = new SimulatedCard(family);
             SimulatedCard spare = new SimulatedCard(family)) {
            for (int round = 0; round < ROUNDS; round++) {
                long handle = CorvexJ6CF.createToken(card);
                assertNotEquals(0L, handle);
                Expect.blankDirList(family, () -> CorvexJ6CF.getDirList(card, handle));
                Expect.unknownError(() -> CorvexJ6CF.closeDir(card, handle, false));
                if ((round + seed) % 3 == 0) {
                    // Two tokens of one thread at once.
                    long second = CorvexJ6CF.createToken(spare);
                    assertNotEquals(handle, second);
                    CorvexJ6CF.destroyToken(spare, second);
                }
                CorvexJ6CF.destroyToken(card, handle);
                Expect.unknownError(() -> CorvexJ6CF.destroyToken(card, handle));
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
                    Expect.cardError(0xFFFF, () -> CorvexJ6CF.createToken(card));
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

}
