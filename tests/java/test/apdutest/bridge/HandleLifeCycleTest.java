package apdutest.bridge;

import static org.junit.jupiter.api.Assertions.assertNotEquals;

import apdutest.cards.SimulatedCard;
import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;
import ru.brennic.quorvel.morvane.rvk.j6cf.CorvexJ6CF;

/** Handles from creation to destruction, and the module that holds them. */
class HandleLifeCycleTest {
    /** Every method that takes a handle, called with this one. */
    private static List<Executable> everyHandleCall(SimulatedCard card, long handle) {
        return List.of(
            () -> CorvexJ6CF.destroyToken(card, handle),
            () -> CorvexJ6CF.Login(card, handle, "1234".toCharArray()),
            () -> CorvexJ6CF.Logout(card, handle),
            () -> CorvexJ6CF.getTokenSerial(card, handle),
            () -> CorvexJ6CF.getDirList(card, handle),
            () -> CorvexJ6CF.openDir(card, handle, "1", true),
            () -> CorvexJ6CF.closeDir(card, handle, true),
            () -> CorvexJ6CF.deleteFile(card, handle, 0xF001),
            () -> CorvexJ6CF.storeFile(card, handle, 0xF001, new byte[] {1}, false),
            () -> CorvexJ6CF.getFileSize(card, handle, 0xF001),
            () -> CorvexJ6CF.readFile(card, handle, 0xF001, 0, new byte[4]),
            () -> CorvexJ6CF.changePin(card, handle, "1234".toCharArray(), "5678".toCharArray()));
    }

    @Test
    void twoTokensOnTwoCardsLiveApart() throws Exception {
        try (SimulatedCard first = new SimulatedCard("Gost2");
             SimulatedCard second = new SimulatedCard("DataStore")) {
            long a = CorvexJ6CF.createToken(first);
            long b = CorvexJ6CF.createToken(second);
            assertNotEquals(a, b);
            CorvexJ6CF.destroyToken(first, a);
            // The other token is still known: its call reaches the family's facets.
            Expect.blankDirList("DataStore", () -> CorvexJ6CF.getDirList(second, b));
            Expect.unknownError(() -> CorvexJ6CF.getDirList(first, a));
            CorvexJ6CF.destroyToken(second, b);
        }
    }

    @Test
    void destroyingTwiceFailsTheSecondTime() throws Exception {
        try (SimulatedCard card = new SimulatedCard("Gost")) {
            long handle = CorvexJ6CF.createToken(card);
            CorvexJ6CF.destroyToken(card, handle);
            Expect.unknownError(() -> CorvexJ6CF.destroyToken(card, handle));
        }
    }

    @Test
    void aTokenOpenedAfterTheLastOneWasDestroyedStartsAfresh() throws Exception {
        try (SimulatedCard card = new SimulatedCard("Minsa")) {
            for (int round = 0; round < 3; round++) {
                long handle = CorvexJ6CF.createToken(card);
                // No container is open on a new token.
                Expect.unknownError(() -> CorvexJ6CF.closeDir(card, handle, false));
                Expect.unknownError(() -> CorvexJ6CF.getFileSize(card, handle, 0xF001));
                CorvexJ6CF.destroyToken(card, handle);
                Expect.unknownError(() -> CorvexJ6CF.getDirList(card, handle));
            }
        }
    }

    @Test
    void handlesNeverGivenOutAreUnknownEverywhere() throws Exception {
        try (SimulatedCard card = new SimulatedCard("Gost2")) {
            long live = CorvexJ6CF.createToken(card);
            for (long bogus : new long[] {0L, 1L, 0x1234L, -1L, live + 8, Long.MIN_VALUE}) {
                for (Executable call : everyHandleCall(card, bogus)) {
                    Expect.unknownError(call);
                }
            }
            CorvexJ6CF.destroyToken(card, live);
        }
    }

    @Test
    void destroyingNeedsNoCard() throws Exception {
        try (SimulatedCard card = new SimulatedCard("Gost2")) {
            long handle = CorvexJ6CF.createToken(card);
            CorvexJ6CF.destroyToken(null, handle);
        }
    }

    @Test
    void callsWithoutACardDoNoHarm() throws Exception {
        try (SimulatedCard card = new SimulatedCard("Gost2")) {
            long handle = CorvexJ6CF.createToken(card);
            // The family's facets go to the card, and a sender asked to use a missing card
            // gives "Unknown error" (SenderTest).
            Expect.unknownError(() -> CorvexJ6CF.getDirList(null, handle));
            Expect.unknownError(() -> CorvexJ6CF.getTokenSerial(null, handle));
            Expect.unknownError(() -> CorvexJ6CF.openDir(null, handle, "1", true));
            Expect.unknownError(() -> CorvexJ6CF.Login(null, handle, "1234".toCharArray()));
            Expect.unknownError(() -> CorvexJ6CF.closeDir(null, handle, true));
            // The token is unharmed.
            Expect.blankDirList("Gost2", () -> CorvexJ6CF.getDirList(card, handle));
            CorvexJ6CF.destroyToken(card, handle);
        }
    }

    @Test
    void noCardMeansNoToken() {
        Expect.unknownError(() -> CorvexJ6CF.createToken(null));
    }

    @Test
    void aCardWithoutABasicChannelCannotBeOpened() {
        try (SimulatedCard card = new SimulatedCard("Gost2")) {
            card.loseChannel();
            Expect.cardError(0x6B00, () -> CorvexJ6CF.createToken(card));
        }
    }

    @Test
    void aCardWhoseAtrCannotBeReadIsNoVeltCard() throws Exception {
        try (SimulatedCard velt = new SimulatedCard("Velt16")) {
            velt.loseAtr();
            Expect.cardError(0xFFFF, () -> CorvexJ6CF.createToken(velt));
        }
        try (SimulatedCard gost = new SimulatedCard("Gost")) {
            gost.loseAtr();
            CorvexJ6CF.destroyToken(gost, CorvexJ6CF.createToken(gost));
        }
    }
}
