package apdutest.pcsc;

import apdutest.walk.WalkFamilies;
import apdutest.walk.WalkFamily;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * The provider's walk through libCorvexJ6CF on a card in a PC/SC reader, for every family
 * that walks: javax.smartcardio's own provider, pcscd, the virtual reader driver and the
 * emulator's simulated card. The card must receive the very commands that the stand-in card
 * receives on the same walk.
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

    static Stream<WalkFamily> families() {
        return WalkFamilies.ALL.stream();
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("families")
    void theWalkThroughPcscdSendsTheCardWhatTheStandInSends(WalkFamily family) throws Exception {
        Walks.onBoth(family, reader);
    }
}
