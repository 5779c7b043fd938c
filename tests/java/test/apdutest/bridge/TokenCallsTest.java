package apdutest.bridge;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import apdutest.cards.Hex;
import apdutest.cards.SimulatedCard;
import apdutest.probe.MemoryBridge;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicReference;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.Timeout;

/**
 * Calls on tokens from several threads, and from inside a card's transmit: calls on one
 * token run one at a time, each exchange through the calling thread's own card object;
 * destroying a token waits for no call on another token; from inside another call on the
 * same thread, a native call on the token whose exchange is under way is refused, and
 * destroying it works.
 *
 * The tokens of the probe library read their serial number from the card in two exchanges
 * (MemoryBridge.openCardRead), so the operation reaches the card through the bridge's own
 * sender and native-method bodies. Creating and destroying tokens of the libraries themselves
 * from several threads and from inside a card's transmit: ThreadsTest. Waits that would show a
 * deadlock are bounded only so that a failure ends the run; no assertion depends on how long
 * anything takes.
 */
@Timeout(120)
class TokenCallsTest {
    private static final String FIRST_PART = "80CA000100";
    private static final String SECOND_PART = "80CA000200";
    private static final String SERIAL = "aa\\bb\\";
    private static final long GUARD_SECONDS = 60;

    /** A card that answers the two serial-number reads. */
    private static SimulatedCard serialCard() {
        SimulatedCard card = new SimulatedCard("Gost2");
        card.intercept(command -> switch (Hex.text(command)) {
            case FIRST_PART -> Hex.bytes("AA9000");
            case SECOND_PART -> Hex.bytes("BB9000");
            default -> null;
        });
        return card;
    }

    @Test
    void callsOnOneHandleRunOneAtATimeEachThroughItsOwnCardObject() throws Exception {
        final int threads = 8;
        final int rounds = 150;
        try (SimulatedCard card = serialCard()) {
            CardView.Log log = new CardView.Log();
            long handle = MemoryBridge.openCardRead(new CardView(card, log));
            ConcurrentLinkedQueue<Throwable> failures = new ConcurrentLinkedQueue<>();
            CountDownLatch start = new CountDownLatch(1);
            List<Thread> workers = new ArrayList<>();
            List<CardView> views = new ArrayList<>();
            for (int i = 0; i < threads; i++) {
                CardView own = new CardView(card, log);
                views.add(own);
                Thread t = new Thread(() -> {
                    try {
                        start.await();
                        for (int round = 0; round < rounds; round++) {
                            assertEquals(SERIAL, MemoryBridge.getTokenSerial(own, handle));
                        }
                    } catch (Throwable e) {
                        failures.add(e);
                    }
                }, "caller-" + i);
                workers.add(t);
                t.start();
            }
            start.countDown();
            for (Thread t : workers) {
                t.join();
            }
            MemoryBridge.destroyToken(card, handle);
            assertEquals(List.of(), new ArrayList<>(failures));

            List<CardView.Exchange> exchanges = log.exchanges();
            assertEquals(2 * threads * rounds, exchanges.size());
            assertFalse(log.overlapped(), "two exchanges ran on the card at once");
            for (int i = 0; i < exchanges.size(); i += 2) {
                CardView.Exchange first = exchanges.get(i);
                CardView.Exchange second = exchanges.get(i + 1);
                // Each call's two exchanges come together, from one thread, through its card.
                assertEquals(FIRST_PART, first.command());
                assertEquals(SECOND_PART, second.command());
                assertEquals(first.thread(), second.thread());
                int owner = workers.indexOf(first.thread());
                assertTrue(owner >= 0, "an exchange ran on " + first.thread());
                assertEquals(views.get(owner), first.view());
                assertEquals(views.get(owner), second.view());
            }
        }
    }

    @Test
    void destroyingATokenWaitsForNoCallBusyOnAnotherToken() throws Exception {
        try (SimulatedCard busyCard = serialCard(); SimulatedCard idleCard = serialCard()) {
            long busy = MemoryBridge.openCardRead(busyCard);
            long idle = MemoryBridge.openCardRead(idleCard);
            CountDownLatch inTransmit = new CountDownLatch(1);
            CountDownLatch release = new CountDownLatch(1);
            busyCard.intercept(command -> {
                inTransmit.countDown();
                try {
                    release.await(GUARD_SECONDS, TimeUnit.SECONDS);
                } catch (InterruptedException e) {
                    Thread.currentThread().interrupt();
                }
                return Hex.bytes("AA9000");
            });
            AtomicReference<String> busyResult = new AtomicReference<>();
            Thread call = new Thread(() -> {
                try {
                    busyResult.set(MemoryBridge.getTokenSerial(busyCard, busy));
                } catch (Exception e) {
                    busyResult.set(e.toString());
                }
            });
            call.start();
            assertTrue(inTransmit.await(GUARD_SECONDS, TimeUnit.SECONDS));

            // The busy call cannot end before `release`: both destroys must return first.
            AtomicBoolean destroyed = new AtomicBoolean();
            Thread destroy = new Thread(() -> {
                try {
                    MemoryBridge.destroyToken(idleCard, idle);
                    // Even the busy token's own handle goes; its running call keeps the token.
                    MemoryBridge.destroyToken(busyCard, busy);
                    destroyed.set(true);
                } catch (Exception e) {
                    destroyed.set(false);
                }
            });
            destroy.start();
            destroy.join(TimeUnit.SECONDS.toMillis(GUARD_SECONDS));
            boolean destroyReturnedFirst = !destroy.isAlive() && call.isAlive();
            release.countDown();
            destroy.join();
            call.join();
            assertTrue(destroyReturnedFirst, "destroyToken waited for a call on another token");
            assertTrue(destroyed.get());
            assertEquals("aa\\aa\\", busyResult.get());
            Expect.unknownError(() -> MemoryBridge.getTokenSerial(busyCard, busy));
            Expect.unknownError(() -> MemoryBridge.getTokenSerial(idleCard, idle));
        }
    }

    @Test
    void aCallOnTheSameTokenFromInsideTransmitIsRefusedAndTheOuterCallKeepsItsCard()
            throws Exception {
        try (SimulatedCard card = serialCard()) {
            CardView.Log log = new CardView.Log();
            CardView outer = new CardView(card, log);
            CardView inner = new CardView(card, log);
            long handle = MemoryBridge.openCardRead(outer);
            AtomicReference<Throwable> innerFailure = new AtomicReference<>();
            AtomicReference<Throwable> destroyFailure = new AtomicReference<>();
            AtomicBoolean reentered = new AtomicBoolean();
            card.intercept(command -> {
                String text = Hex.text(command);
                if (text.equals(FIRST_PART) && reentered.compareAndSet(false, true)) {
                    try {
                        MemoryBridge.getTokenSerial(inner, handle);
                    } catch (Throwable e) {
                        innerFailure.set(e);
                    }
                    try {
                        // The token goes away under the outer call, which keeps it.
                        MemoryBridge.destroyToken(inner, handle);
                    } catch (Throwable e) {
                        destroyFailure.set(e);
                    }
                }
                return Hex.bytes(text.equals(FIRST_PART) ? "AA9000" : "BB9000");
            });
            assertEquals(SERIAL, MemoryBridge.getTokenSerial(outer, handle));
            Expect.unknownError(() -> {
                if (innerFailure.get() != null) {
                    throw innerFailure.get();
                }
            });
            assertEquals(null, destroyFailure.get());
            List<CardView> cards = new ArrayList<>();
            for (CardView.Exchange e : log.exchanges()) {
                cards.add(e.view());
            }
            // Both exchanges are the outer call's; the inner call reached no card.
            assertEquals(List.of(outer, outer), cards);
            Expect.unknownError(() -> MemoryBridge.getTokenSerial(outer, handle));
        }
    }
}
