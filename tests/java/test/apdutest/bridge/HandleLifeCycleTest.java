package apdutest.bridge;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import apdutest.cards.SimulatedCard;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;

/** Handles from creation to destruction, and the module that holds them. */
abstract class HandleLifeCycleTest extends DeliverableSuite {
    HandleLifeCycleTest(Deliverable corvex) {
        super(corvex);
    }

    /** Every method that takes a handle, called with this one. */
    private List<Executable> everyHandleCall(SimulatedCard card, long handle) {
        return List.of(
            () -> corvex.destroyToken(card, handle),
            () -> corvex.Login(card, handle, "1234".toCharArray()),
            () -> corvex.Logout(card, handle),
            () -> corvex.getTokenSerial(card, handle),
            () -> corvex.getDirList(card, handle),
            () -> corvex.openDir(card, handle, "1", true),
            () -> corvex.closeDir(card, handle, true),
            () -> corvex.deleteFile(card, handle, 0xF001),
            () -> corvex.storeFile(card, handle, 0xF001, new byte[] {1}, false),
            () -> corvex.getFileSize(card, handle, 0xF001),
            () -> corvex.readFile(card, handle, 0xF001, 0, new byte[4]),
            () -> corvex.changePin(card, handle, "1234".toCharArray(), "5678".toCharArray()));
    }

    @Test
    void twoTokensOnTwoCardsLiveApart() throws Exception {
        try (SimulatedCard first = new SimulatedCard("Gost2");
             SimulatedCard second = new SimulatedCard("DataStore")) {
            long a = corvex.createToken(first);
            long b = corvex.createToken(second);
            assertNotEquals(a, b);
            corvex.destroyToken(first, a);
            // The other token is still known: its call reaches the family's facets.
            Expect.blankDirList("DataStore", () -> corvex.getDirList(second, b));
            Expect.unknownError(corvex, () -> corvex.getDirList(first, a));
            corvex.destroyToken(second, b);
        }
    }

    @Test
    void destroyingTwiceFailsTheSecondTime() throws Exception {
        try (SimulatedCard card = new SimulatedCard("Gost")) {
            long handle = corvex.createToken(card);
            corvex.destroyToken(card, handle);
            Expect.unknownError(corvex, () -> corvex.destroyToken(card, handle));
        }
    }

    @Test
    void aTokenOpenedAfterTheLastOneWasDestroyedStartsAfresh() throws Exception {
        try (SimulatedCard card = new SimulatedCard("Minsa")) {
            for (int round = 0; round < 3; round++) {
                long handle = corvex.createToken(card);
                // No container is open on a new token.
                Expect.unknownError(corvex, () -> corvex.closeDir(card, handle, false));
                Expect.unknownError(corvex, () -> corvex.getFileSize(card, handle, 0xF001));
                corvex.destroyToken(card, handle);
                Expect.unknownError(corvex, () -> corvex.getDirList(card, handle));
            }
        }
    }

    @Test
    void handlesNeverGivenOutAreUnknownEverywhere() throws Exception {
        try (SimulatedCard card = new SimulatedCard("Gost2")) {
            long live = corvex.createToken(card);
            for (long bogus : new long[] {0L, 1L, 0x1234L, -1L, live + 8, Long.MIN_VALUE}) {
                for (Executable call : everyHandleCall(card, bogus)) {
                    Expect.unknownError(corvex, call);
                }
            }
            corvex.destroyToken(card, live);
        }
    }

    /**
     * A handle whose token was destroyed stays unknown for good: the tokens opened after it,
     * here each on the other card once the module has been released and made again, never
     * get it, and a caller still holding it reaches none of them.
     */
    @Test
    void aDestroyedHandleNeverComesBackNorReachesANewerToken() throws Exception {
        try (SimulatedCard first = new SimulatedCard("Gost2");
             SimulatedCard second = new SimulatedCard("Gost2")) {
            SimulatedCard[] cards = {first, second};
            Set<Long> given = new HashSet<>();
            long stale = corvex.createToken(first);
            given.add(stale);
            for (int round = 1; round <= 100; round++) {
                SimulatedCard staleCard = cards[(round + 1) % 2];
                SimulatedCard freshCard = cards[round % 2];
                corvex.destroyToken(staleCard, stale);
                long fresh = corvex.createToken(freshCard);
                assertTrue(given.add(fresh), "round " + round + ": a handle came back");
                long sentBefore = first.commandCount() + second.commandCount();
                for (Executable call : everyHandleCall(staleCard, stale)) {
                    Expect.unknownError(corvex, call);
                }
                assertEquals(sentBefore, first.commandCount() + second.commandCount(),
                             "round " + round + ": a destroyed handle reached a card");
                Expect.blankDirList("Gost2", () -> corvex.getDirList(freshCard, fresh));
                stale = fresh;
            }
            corvex.destroyToken(first, stale);
        }
    }

    @Test
    void destroyingNeedsNoCard() throws Exception {
        try (SimulatedCard card = new SimulatedCard("Gost2")) {
            long handle = corvex.createToken(card);
            corvex.destroyToken(null, handle);
        }
    }

    @Test
    void callsWithoutACardDoNoHarm() throws Exception {
        try (SimulatedCard card = new SimulatedCard("DataStore")) {
            long handle = corvex.createToken(card);
            // CorvexJ6CF's sender refuses to go to a missing card, Corvex refuses to take a
            // missing card service for a call at all.
            Expect.fails(corvex.noCard, () -> corvex.getDirList(null, handle));
            Expect.fails(corvex.noCard, () -> corvex.getTokenSerial(null, handle));
            Expect.fails(corvex.noCard, () -> corvex.openDir(null, handle, "cc01", false));
            Expect.fails(corvex.noCard, () -> corvex.Login(null, handle, "1234".toCharArray()));
            Expect.fails(corvex.noCard, () -> corvex.closeDir(null, handle, true));
            // The token is unharmed.
            Expect.blankDirList("DataStore", () -> corvex.getDirList(card, handle));
            corvex.destroyToken(card, handle);
        }
    }

    @Test
    void noCardMeansNoToken() {
        Expect.unknownError(corvex, () -> corvex.createToken(null));
    }

    @Test
    void aCardWithoutAChannelCannotBeOpened() {
        try (SimulatedCard card = new SimulatedCard("Gost2")) {
            card.loseChannel();
            Expect.cardError(0x6B00, () -> corvex.createToken(card));
        }
    }

    @Test
    void aCardWhoseAtrCannotBeReadIsNoVeltCard() throws Exception {
        try (SimulatedCard velt = new SimulatedCard("Velt16")) {
            velt.loseAtr();
            Expect.noApplet(corvex, () -> corvex.createToken(velt));
        }
        try (SimulatedCard gost = new SimulatedCard("Gost")) {
            gost.loseAtr();
            corvex.destroyToken(gost, corvex.createToken(gost));
        }
    }
}
