package apdutest.pcsc;

import apdutest.bridge.Deliverable;
import apdutest.walk.ProviderWalk;
import apdutest.walk.WalkFamilies;
import apdutest.walk.WalkFamily;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * The provider's walk on a card in a PC/SC reader, for every family that walks:
 * javax.smartcardio's own provider, pcscd, the virtual reader driver and the emulator's
 * simulated card. The card must receive the very commands that the stand-in card receives on
 * the same walk. Through libCorvexJ6CF, and through libCorvex over an OpenCard Framework card
 * service on the same javax.smartcardio card.
 */
@Tag("pcsc")
class PcscWalkTest {
    private static VirtualReader reader;

    @BeforeAll
    static void openReader() throws Exception {
        reader = VirtualReader.open(0);
    }

    @AfterAll
    static void closeReader() throws Exception {
        reader.close();
    }

    static Stream<Arguments> families() {
        return Deliverable.ALL.stream()
            .flatMap(corvex -> WalkFamilies.ALL.stream().map(f -> Arguments.of(corvex, f)));
    }

    @ParameterizedTest(name = "{0} {1}")
    @MethodSource("families")
    void theWalkThroughPcscdSendsTheCardWhatTheStandInSends(Deliverable corvex,
                                                           WalkFamily family) throws Exception {
        Walks.onBoth(corvex, family, reader);
    }
}
