package apdutest.bridge;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;

import apdutest.cards.Hex;
import apdutest.cards.SimulatedCard;
import apdutest.probe.MemoryBridge;
import java.io.FileNotFoundException;
import java.security.UnrecoverableKeyException;
import java.util.Arrays;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/**
 * The native methods' Java side (arrays, strings, PIN characters, results) over a token whose
 * file system, PIN and information live in memory, until the families' own facets exist.
 */
class MemoryBridgeTest {
    private static final int[] ROOT = {0xE00E, 0x0B00};
    private SimulatedCard card;
    private long handle;

    private static int[] path(int... fids) {
        return fids;
    }

    private static int[] under(int[] base, int... more) {
        int[] out = Arrays.copyOf(base, base.length + more.length);
        System.arraycopy(more, 0, out, base.length, more.length);
        return out;
    }

    @BeforeEach
    void open() {
        card = new SimulatedCard("Gost2");
        handle = MemoryBridge.open(card);
    }

    @AfterEach
    void close() throws Exception {
        MemoryBridge.destroyToken(card, handle);
        card.close();
    }

    private void openContainer(int container) throws Exception {
        MemoryBridge.makeDir(handle, under(ROOT, container));
        MemoryBridge.openDir(card, handle, Integer.toHexString(container), false);
    }

    @Test
    void readingIntoAShorterArrayFillsItWithTheStartOfTheFile() throws Exception {
        byte[] content = new byte[100];
        for (int i = 0; i < content.length; i++) {
            content[i] = (byte) i;
        }
        MemoryBridge.makeFile(handle, under(ROOT, 0x0C0D, 0xF001), content);
        openContainer(0x0C0D);
        byte[] buffer = new byte[10];
        MemoryBridge.readFile(card, handle, 0xF001, 999, buffer);
        assertArrayEquals(Arrays.copyOf(content, 10), buffer);
        assertEquals(100, MemoryBridge.getFileSize(card, handle, 0xF001));
    }

    @Test
    void aFailedReadLeavesTheArrayAsItWas() throws Exception {
        MemoryBridge.makeFile(handle, under(ROOT, 0x0C0D, 0xF001), new byte[4]);
        openContainer(0x0C0D);
        byte[] buffer = Hex.bytes("A1A2A3A4A5");
        // Five bytes from a file of four: the read goes past its end.
        Expect.cardError(0x6282, () -> MemoryBridge.readFile(card, handle, 0xF001, 0, buffer));
        assertEquals("A1A2A3A4A5", Hex.text(buffer));
        Expect.fails(FileNotFoundException.class, "File not found",
                     () -> MemoryBridge.readFile(card, handle, 0xF002, 0, buffer));
        assertEquals("A1A2A3A4A5", Hex.text(buffer));
    }

    @Test
    void readingIntoAnEmptyArrayReadsNothing() throws Exception {
        MemoryBridge.makeFile(handle, under(ROOT, 0x0C0D, 0xF001), new byte[4]);
        openContainer(0x0C0D);
        MemoryBridge.readFile(card, handle, 0xF001, 0, new byte[0]);
    }

    @Test
    void storingCreatesTheContainerFileAndTheArrayReachesItWhole() throws Exception {
        MemoryBridge.openDir(card, handle, "0x1a", true);
        byte[] data = Hex.bytes("00FF7F80");
        MemoryBridge.storeFile(card, handle, 0xF003, data, true);
        int[] file = under(ROOT, 0x001A, 0xF003);
        assertArrayEquals(new int[] {1, 2048, 0, 2}, MemoryBridge.info(handle, file));
        assertArrayEquals(data, Arrays.copyOf(MemoryBridge.content(handle, file), 4));
        assertArrayEquals(new int[] {2, 0, 0, 0}, MemoryBridge.info(handle, path(0xE00E)));
    }

    @Test
    void storingMoreThanAnExistingFileHoldsChangesNothing() throws Exception {
        MemoryBridge.makeFile(handle, under(ROOT, 0x0C0D, 0xF002), Hex.bytes("0102"));
        openContainer(0x0C0D);
        Expect.fails(FileNotFoundException.class, "Not enough storage space",
                     () -> MemoryBridge.storeFile(card, handle, 0xF002, new byte[3], false));
        assertEquals("0102", Hex.text(MemoryBridge.content(handle, under(ROOT, 0x0C0D, 0xF002))));
    }

    @Test
    void aTokenWithoutRoomReportsNotEnoughStorageSpace() throws Exception {
        openContainer(0x0C0D);
        MemoryBridge.setSpaceLimit(handle, 10);
        Expect.fails(FileNotFoundException.class, "Not enough storage space",
                     () -> MemoryBridge.storeFile(card, handle, 0xF001, new byte[4], false));
        assertNull(MemoryBridge.content(handle, under(ROOT, 0x0C0D, 0xF001)));
    }

    @Test
    void fileOperationsOnMissingFiles() throws Exception {
        openContainer(0x0C0D);
        Expect.fails(FileNotFoundException.class, "File not found",
                     () -> MemoryBridge.storeFile(card, handle, 0xF010, new byte[1], false));
        Expect.fails(FileNotFoundException.class, "File not found",
                     () -> MemoryBridge.getFileSize(card, handle, 0xF001));
        Expect.fails(FileNotFoundException.class, "File not found",
                     () -> MemoryBridge.deleteFile(card, handle, 0xF001));
        Expect.fails(FileNotFoundException.class, "File not found",
                     () -> MemoryBridge.openDir(card, handle, "77", false));
    }

    @Test
    void deletingAndRemovingContainers() throws Exception {
        MemoryBridge.makeFile(handle, under(ROOT, 0x0C0D, 0xF007), new byte[8]);
        openContainer(0x0C0D);
        MemoryBridge.deleteFile(card, handle, 0xF007);
        assertNull(MemoryBridge.content(handle, under(ROOT, 0x0C0D, 0xF007)));
        MemoryBridge.closeDir(card, handle, true);
        assertNull(MemoryBridge.info(handle, under(ROOT, 0x0C0D)));
        Expect.unknownError(() -> MemoryBridge.closeDir(card, handle, true));
    }

    @Test
    void containerListAndSerialComeBackAsJavaStrings() throws Exception {
        MemoryBridge.makeDir(handle, ROOT);
        assertEquals("", MemoryBridge.getDirList(card, handle));
        MemoryBridge.makeDir(handle, under(ROOT, 0x0001));
        MemoryBridge.makeDir(handle, under(ROOT, 0x00AB));
        assertEquals("1\\ab", MemoryBridge.getDirList(card, handle));
        MemoryBridge.setSerial(handle, Hex.bytes("001FA0"));
        assertEquals("0\\1f\\a0\\", MemoryBridge.getTokenSerial(card, handle));
    }

    @Test
    void pinCharactersReachThePinAsUnicodeEncodedInUtf8() throws Exception {
        MemoryBridge.setPin(handle, Hex.bytes("C3A9D096"), 3);
        MemoryBridge.Login(card, handle, "\u00e9\u0416".toCharArray());
        MemoryBridge.Logout(card, handle);
        MemoryBridge.setPin(handle, Hex.bytes("3132"), 3);
        MemoryBridge.Login(card, handle, "12\u000034".toCharArray());
    }

    @Test
    void wrongAndBlockedPins() throws Exception {
        MemoryBridge.setPin(handle, Hex.bytes("31323334"), 2);
        Expect.fails(UnrecoverableKeyException.class, "Wrong pin",
                     () -> MemoryBridge.Login(card, handle, "0000".toCharArray()));
        Expect.fails(UnrecoverableKeyException.class, "Wrong pin",
                     () -> MemoryBridge.Login(card, handle, "0000".toCharArray()));
        Expect.fails(UnrecoverableKeyException.class, "Pin blocked",
                     () -> MemoryBridge.Login(card, handle, "1234".toCharArray()));
    }

    @Test
    void changingThePin() throws Exception {
        MemoryBridge.changePin(card, handle, "1234".toCharArray(), "5678".toCharArray());
        assertEquals("35363738", Hex.text(MemoryBridge.pin(handle)));
        Expect.fails(UnrecoverableKeyException.class, "Wrong pin",
                     () -> MemoryBridge.changePin(card, handle, "1234".toCharArray(),
                                                  "9999".toCharArray()));
        assertEquals("35363738", Hex.text(MemoryBridge.pin(handle)));
    }
}
