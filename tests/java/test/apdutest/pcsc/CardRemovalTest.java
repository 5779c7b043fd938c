package apdutest.pcsc;

import apdutest.bridge.Deliverable;
import apdutest.bridge.Expect;
import apdutest.walk.ProviderWalk;
import apdutest.walk.WalkFamilies;
import apdutest.walk.WalkFamily;
import java.util.concurrent.TimeUnit;
import javax.smartcardio.Card;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;
import ru.brennic.quorvel.morvane.rvk.j6cf.CorvexJ6CF;

/**
 * The card leaves the reader in the middle of the walk: the emulator behind the reader is
 * stopped, by its process id (system property apdutest.pcsc.emulator). The next call fails
 * with a plain Java exception and the token can still be destroyed.
 *
 * Runs in a JVM of its own, last: the virtual reader driver cannot lose its connection to
 * the emulator without taking pcscd down shortly after.
 */
@Tag("pcsc")
@Tag("own-jvm")
class CardRemovalTest {
    private static void stopEmulator() throws Exception {
        long pid = Long.parseLong(System.getProperty("apdutest.pcsc.emulator"));
        ProcessHandle emulator = ProcessHandle.of(pid).orElseThrow();
        emulator.destroy();
        emulator.onExit().get(10, TimeUnit.SECONDS);
    }

    @Test
    void aCardRemovedMidWalkFailsTheCallAndLeavesTheTokenDestroyable() throws Exception {
        WalkFamily family = WalkFamilies.ALL.get(0);
        try (VirtualReader reader = VirtualReader.open(0)) {
            reader.insert(family.cardFamily);
            Card card = reader.connect("*");
            long handle = ProviderWalk.openAndStore(Deliverable.CORVEX_J6CF, family, card);
            CorvexJ6CF.openDir(card, handle, family.container(), false);

            stopEmulator();
            Expect.cardError(0xFFFF,
                             () -> CorvexJ6CF.readFile(card, handle, 0xF001, 0, new byte[8]));
            CorvexJ6CF.destroyToken(card, handle);
            Expect.unknownError(() -> CorvexJ6CF.getFileSize(card, handle, 0xF001));
        }
    }
}
