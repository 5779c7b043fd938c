package apdutest.bridge;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import apdutest.cards.SimulatedCard;
import java.io.FileNotFoundException;
import java.security.UnrecoverableKeyException;
import java.util.List;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/** Java arguments are checked before the handle is looked at, and null never crashes. */
abstract class ArgumentsTest extends DeliverableSuite {
    private static final long NO_HANDLE = 0x4242L;

    private SimulatedCard card;
    private long handle;

    ArgumentsTest(Deliverable corvex) {
        super(corvex);
    }

    @BeforeEach
    void open() throws Exception {
        card = new SimulatedCard("Gost2");
        handle = corvex.createToken(card);
    }

    @AfterEach
    void close() throws Exception {
        corvex.destroyToken(card, handle);
        card.close();
    }

    @Test
    void aMissingPinIsReportedWhateverTheHandle() {
        for (long h : new long[] {NO_HANDLE, handle}) {
            for (char[] pin : new char[][] {null, new char[0]}) {
                Expect.fails(UnrecoverableKeyException.class, "Pin missing",
                             () -> corvex.Login(card, h, pin));
                Expect.fails(UnrecoverableKeyException.class, "Pin missing",
                             () -> corvex.changePin(card, h, pin, "5678".toCharArray()));
                Expect.fails(UnrecoverableKeyException.class, "Pin missing",
                             () -> corvex.changePin(card, h, pin, null));
            }
        }
    }

    @Test
    void aMissingNewPinIsReportedAfterTheOldOneWasTaken() {
        for (long h : new long[] {NO_HANDLE, handle}) {
            for (char[] pin : new char[][] {null, new char[0]}) {
                Expect.fails(UnrecoverableKeyException.class, "New pin missing",
                             () -> corvex.changePin(card, h, "1234".toCharArray(), pin));
            }
        }
    }

    @Test
    void pinsOfAnyCharactersGetPastTheArgumentChecks() {
        // The PIN reaches the family's PIN facet, which finds it shorter than the card's
        // shortest, or its characters outside the encoding of its PINs.
        for (String pin : new String[] {"1234", "\u00e9", "\u0416\u0416", "12\u000034"}) {
            Expect.anyCardError(() -> corvex.Login(card, handle, pin.toCharArray()));
        }
    }

    @Test
    void nullObjectsThatAMethodReadsAreUnknownErrors() {
        Expect.unknownError(corvex, () -> corvex.openDir(card, handle, null, true));
        Expect.unknownError(corvex, () -> corvex.storeFile(card, handle, 0xF001, null, false));
        Expect.unknownError(corvex, () -> corvex.readFile(card, handle, 0xF001, 0, null));
    }

    @Test
    void containerOperationsWithoutAnOpenContainerAreUnknownErrors() {
        Expect.unknownError(corvex, () -> corvex.readFile(card, handle, 0xF001, 0, new byte[4]));
        Expect.unknownError(corvex,
                            () -> corvex.storeFile(card, handle, 0xF001, new byte[4], true));
        Expect.unknownError(corvex, () -> corvex.getFileSize(card, handle, 0xF001));
        Expect.unknownError(corvex, () -> corvex.deleteFile(card, handle, 0xF001));
        Expect.unknownError(corvex, () -> corvex.closeDir(card, handle, false));
    }

    @Test
    void containerNamesOutOfRangeAreRefusedBeforeTheCard() {
        for (String name : new String[] {"10000", "FFFFFFFF", "0", "", "zz", "\u0416"}) {
            card.clearTranscript();
            Expect.unknownError(corvex, () -> corvex.openDir(card, handle, name, true));
            assertEquals(List.of(), card.transcript());
        }
    }

    /** Cut to its low 16 bits, 0x1F001 would be F001: such identifiers name no file. */
    @Test
    void fileIdentifiersOutsideSixteenBitsNameNoFileAndReachNoCard() throws Exception {
        corvex.Login(card, handle, "123456".toCharArray());
        corvex.openDir(card, handle, "cc01", true);
        byte[] original = {1, 2, 3, 4, 5, 6, 7, 8};
        corvex.storeFile(card, handle, 0xF001, original, false);
        for (int file : new int[] {0x1F001, 0x7FFFF001, 0x8000F001, 0x10000, -1,
                                   Integer.MIN_VALUE}) {
            card.clearTranscript();
            Expect.fails(FileNotFoundException.class, "File not found",
                         () -> corvex.storeFile(card, handle, file, new byte[] {9}, false));
            Expect.fails(FileNotFoundException.class, "File not found",
                         () -> corvex.readFile(card, handle, file, 0, new byte[4]));
            Expect.fails(FileNotFoundException.class, "File not found",
                         () -> corvex.getFileSize(card, handle, file));
            Expect.fails(FileNotFoundException.class, "File not found",
                         () -> corvex.deleteFile(card, handle, file));
            assertEquals(List.of(), card.transcript(), Integer.toHexString(file));
        }
        byte[] back = new byte[original.length];
        corvex.readFile(card, handle, 0xF001, 0, back);
        assertArrayEquals(original, back);
        assertEquals(64, corvex.getFileSize(card, handle, 0xF001));
        corvex.deleteFile(card, handle, 0xF001);
        corvex.closeDir(card, handle, true);
    }

    @Test
    void validContainerNamesGetToTheFamilysFileSystem() {
        for (String name : new String[] {"1A", "0x1a", " 1a", "1Azz", "ffff"}) {
            Expect.blankDirList("Gost2", () -> corvex.openDir(card, handle, name, false));
        }
    }
}
