package apdutest.bridge;

import apdutest.cards.SimulatedCard;
import java.security.UnrecoverableKeyException;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import ru.brennic.quorvel.morvane.rvk.j6cf.CorvexJ6CF;

/** Java arguments are checked before the handle is looked at, and null never crashes. */
class ArgumentsTest {
    private static final long NO_HANDLE = 0x4242L;
    private SimulatedCard card;
    private long handle;

    @BeforeEach
    void open() throws Exception {
        card = new SimulatedCard("Gost2");
        handle = CorvexJ6CF.createToken(card);
    }

    @AfterEach
    void close() throws Exception {
        CorvexJ6CF.destroyToken(card, handle);
        card.close();
    }

    @Test
    void aMissingPinIsReportedWhateverTheHandle() {
        for (long h : new long[] {NO_HANDLE, handle}) {
            for (char[] pin : new char[][] {null, new char[0]}) {
                Expect.fails(UnrecoverableKeyException.class, "Pin missing",
                             () -> CorvexJ6CF.Login(card, h, pin));
                Expect.fails(UnrecoverableKeyException.class, "Pin missing",
                             () -> CorvexJ6CF.changePin(card, h, pin, "5678".toCharArray()));
                Expect.fails(UnrecoverableKeyException.class, "Pin missing",
                             () -> CorvexJ6CF.changePin(card, h, pin, null));
            }
        }
    }

    @Test
    void aMissingNewPinIsReportedAfterTheOldOneWasTaken() {
        for (long h : new long[] {NO_HANDLE, handle}) {
            for (char[] pin : new char[][] {null, new char[0]}) {
                Expect.fails(UnrecoverableKeyException.class, "New pin missing",
                             () -> CorvexJ6CF.changePin(card, h, "1234".toCharArray(), pin));
            }
        }
    }

    @Test
    void pinsOfAnyCharactersGetPastTheArgumentChecks() {
        // The PIN reaches the family's PIN facet, which finds it shorter than the card's
        // shortest, or its characters outside the encoding of its PINs.
        for (String pin : new String[] {"1234", "\u00e9", "\u0416\u0416", "12\u000034"}) {
            Expect.anyCardError(() -> CorvexJ6CF.Login(card, handle, pin.toCharArray()));
        }
    }

    @Test
    void nullObjectsThatAMethodReadsAreUnknownErrors() {
        Expect.unknownError(() -> CorvexJ6CF.openDir(card, handle, null, true));
        Expect.unknownError(() -> CorvexJ6CF.storeFile(card, handle, 0xF001, null, false));
        Expect.unknownError(() -> CorvexJ6CF.readFile(card, handle, 0xF001, 0, null));
    }

    @Test
    void containerOperationsWithoutAnOpenContainerAreUnknownErrors() {
        Expect.unknownError(() -> CorvexJ6CF.readFile(card, handle, 0xF001, 0, new byte[4]));
        Expect.unknownError(() -> CorvexJ6CF.storeFile(card, handle, 0xF001, new byte[4], true));
        Expect.unknownError(() -> CorvexJ6CF.getFileSize(card, handle, 0xF001));
        Expect.unknownError(() -> CorvexJ6CF.deleteFile(card, handle, 0xF001));
        Expect.unknownError(() -> CorvexJ6CF.closeDir(card, handle, false));
    }

    @Test
    void containerNamesOutOfRangeAreRefusedBeforeTheCard() {
        for (String name : new String[] {"10000", "FFFFFFFF", "0", "", "zz", "\u0416"}) {
            card.clearTranscript();
            Expect.unknownError(() -> CorvexJ6CF.openDir(card, handle, name, true));
            org.junit.jupiter.api.Assertions.assertEquals(java.util.List.of(), card.transcript());
        }
    }

    @Test
    void validContainerNamesGetToTheFamilysFileSystem() {
        for (String name : new String[] {"1A", "0x1a", " 1a", "1Azz", "ffff"}) {
            Expect.blankDirList("Gost2", () -> CorvexJ6CF.openDir(card, handle, name, false));
        }
    }
}
