package apdutest.bridge;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import apdutest.cards.SimulatedCard;
import apdutest.walk.WalkFamilies;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicLong;
import org.junit.jupiter.api.Timeout;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * Waits for a card are served in the order they began. One thread reads a file on its token
 * call after call while other threads keep the same card busy, opening and closing tokens or
 * reading on tokens of their own. A thread that has just had the card and asks again, or one
 * that comes new, waits behind those already waiting; so each step, the reader's or another
 * thread's, waits for at most the steps that the others had begun or were waiting for when it
 * asked, whatever they do next.
 *
 * What a step waits for is counted, not timed: the steps of the other threads that ended
 * between the moment it asked for the card and the moment its first command reached the card.
 * The card takes a millisecond over that command, as a real card takes tens over each: with
 * steps of microseconds, the host's scheduling of the threads on their way to ask, not the
 * order of the turns, would decide how many steps pass meanwhile. For the same reason only
 * warm threads are counted: a thread's first calls load and link what it runs.
 */
@Timeout(120)
abstract class TurnOrderTest extends DeliverableSuite {
    private static final String FAMILY = "DataStore";
    private static final String CONTAINER = "cc01";
    private static final int NAME = 0xF006;
    private static final int NAME_SIZE = 96;
    private static final int READS = 60;
    private static final int WARM_UP_STEPS = 3;
    private static final long STEP_MILLIS = 1;
    /**
     * Steps of one other thread that may end while a step waits: the one it had under way when
     * the step asked; its next if that reached the turns before the waiting step did; and one
     * more for a waiting thread that the host stopped for a while on its way to ask. Taking
     * turns in any other order lets tens or hundreds pass.
     */
    private static final int STEPS_PER_OTHER = 3;
    private static final long GUARD_SECONDS = 60;

    TurnOrderTest(Deliverable corvex) {
        super(corvex);
    }

    private static byte[] name() {
        byte[] out = new byte[NAME_SIZE];
        for (int i = 0; i < NAME_SIZE; i++) {
            out[i] = (byte) (0x4E * 31 + i);
        }
        return out;
    }

    /** A token on the container, opened without logging in: its files read freely. */
    private long reader(SimulatedCard card) throws Exception {
        long handle = corvex.createToken(card);
        corvex.openDir(card, handle, CONTAINER, false);
        return handle;
    }

    private void readsName(SimulatedCard card, long handle) throws Exception {
        byte[] back = new byte[NAME_SIZE];
        corvex.readFile(card, handle, NAME, 0, back);
        assertArrayEquals(name(), back, "the name file's bytes");
    }

    /** One step of a thread: a call, or a creation with the destruction of its token. */
    @FunctionalInterface
    private interface Step {
        void run() throws Exception;
    }

    /**
     * The steps of every thread, and how many steps of the other threads ended while one of
     * them waited for the card: at most, over each thread's warm steps.
     */
    private static final class Steps {
        private final AtomicLong ended = new AtomicLong();
        private final Map<Thread, Waits> threads = new ConcurrentHashMap<>();

        /** Of one thread; only `stepsEnded` is read on another. */
        private static final class Waits {
            private final AtomicLong stepsEnded = new AtomicLong();
            private long endedWhenAsked;
            private boolean asked;
            private long most;
        }

        /** Runs the step on the current thread; once it is warm, counts what the step waits for. */
        void run(Step step) throws Exception {
            Waits waits = threads.computeIfAbsent(Thread.currentThread(), t -> new Waits());
            waits.endedWhenAsked = ended.get();
            waits.asked = waits.stepsEnded.get() >= WARM_UP_STEPS;
            step.run();
            ended.incrementAndGet();
            waits.stepsEnded.incrementAndGet();
        }

        /** Runs inside the card's transmit, on whichever thread has the card. */
        void commandSent() throws InterruptedException {
            Waits waits = threads.get(Thread.currentThread());
            if (waits != null && waits.asked) {
                waits.asked = false;
                waits.most = Math.max(waits.most, ended.get() - waits.endedWhenAsked);
                Thread.sleep(STEP_MILLIS);
            }
        }

        long ended() {
            return ended.get();
        }

        /** Whether `count` threads, the reader among them, have each ended their warm-up steps. */
        boolean warm(int count) {
            return threads.values().stream()
                       .filter(w -> w.stepsEnded.get() >= WARM_UP_STEPS).count() >= count;
        }

        /** The thread whose step waited for the most steps of the others, with that count. */
        Map.Entry<String, Long> longestWait() {
            Map.Entry<String, Long> longest = Map.entry("none", 0L);
            for (Map.Entry<Thread, Waits> e : threads.entrySet()) {
                if (e.getValue().most >= longest.getValue()) {
                    longest = Map.entry(e.getKey().getName(), e.getValue().most);
                }
            }
            return longest;
        }
    }

    @ParameterizedTest(name = "{0}, {1} other threads")
    @CsvSource({"creations, 1", "creations, 3", "reads, 1", "reads, 3"})
    void everyStepWaitsOnlyForTheStepsBeforeIt(String busyWith, int others) throws Exception {
        try (SimulatedCard card = new SimulatedCard(FAMILY)) {
            card.recordCommands(false);
            long owner = corvex.createToken(card);
            corvex.Login(card, owner, WalkFamilies.forCard(FAMILY).orElseThrow().userPin()
                                                  .toCharArray());
            corvex.openDir(card, owner, CONTAINER, true);
            corvex.storeFile(card, owner, NAME, name(), false);
            corvex.destroyToken(card, owner);

            long measured = reader(card);
            List<Long> theirs = new ArrayList<>();
            for (int i = 0; i < others && busyWith.equals("reads"); i++) {
                theirs.add(reader(card));
            }
            Steps steps = new Steps();
            AtomicBoolean done = new AtomicBoolean();
            ConcurrentLinkedQueue<Throwable> failures = new ConcurrentLinkedQueue<>();
            List<Thread> busy = new ArrayList<>();
            for (int i = 0; i < others; i++) {
                Step step;
                if (busyWith.equals("reads")) {
                    long handle = theirs.get(i);
                    step = () -> readsName(card, handle);
                } else {
                    step = () -> corvex.destroyToken(card, corvex.createToken(card));
                }
                Thread t = new Thread(() -> {
                    try {
                        while (!done.get()) {
                            steps.run(step);
                        }
                    } catch (Throwable e) {
                        failures.add(e);
                    }
                }, "busy-" + i);
                t.setDaemon(true);
                busy.add(t);
            }

            card.intercept(command -> {
                try {
                    steps.commandSent();
                } catch (InterruptedException e) {
                    Thread.currentThread().interrupt();
                }
                return null;
            });
            for (Thread t : busy) {
                t.start();
            }
            long endedBefore;
            try {
                long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(GUARD_SECONDS);
                while (!steps.warm(others + 1) && failures.isEmpty()) {
                    assertTrue(System.nanoTime() < deadline, "the other threads never got going");
                    steps.run(() -> readsName(card, measured));
                }
                endedBefore = steps.ended();
                for (int i = 0; i < READS; i++) {
                    steps.run(() -> readsName(card, measured));
                }
            } finally {
                done.set(true);
                for (Thread t : busy) {
                    t.join(TimeUnit.SECONDS.toMillis(GUARD_SECONDS));
                    assertFalse(t.isAlive(), () -> t.getName() + " is stuck");
                }
                card.intercept(null);
            }
            assertEquals(List.of(), new ArrayList<>(failures));
            Map.Entry<String, Long> longest = steps.longestWait();
            assertTrue(longest.getValue() <= (long) STEPS_PER_OTHER * others,
                       () -> "a step of " + longest.getKey() + " waited while "
                             + longest.getValue() + " steps of " + others
                             + " other threads ended");
            // The others kept the card busy throughout, not only before the reads.
            long endedDuring = steps.ended() - endedBefore - READS;
            assertTrue(endedDuring >= READS / 2,
                       () -> "the others ended only " + endedDuring + " steps during " + READS
                             + " reads");
            for (long handle : theirs) {
                corvex.destroyToken(card, handle);
            }
            corvex.destroyToken(card, measured);
        }
    }
}
