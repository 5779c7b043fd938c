package apdutest.pcsc;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import apdutest.bridge.Deliverable;
import apdutest.bridge.Expect;
import apdutest.cards.Hex;
import apdutest.probe.SenderProbe;
import apdutest.walk.ProviderWalk;
import apdutest.walk.WalkFamilies;
import apdutest.walk.WalkFamily;
import java.io.IOException;
import java.util.List;
import javax.smartcardio.Card;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import ru.brennic.quorvel.morvane.rvk.j6cf.CorvexJ6CF;

/**
 * javax.smartcardio's provider left at its defaults, which answer 61xx and 6Cxx themselves:
 * what the card then receives is no longer what the library sent. This is why a deployment
 * runs the JVM with sun.security.smartcardio.t0GetResponse and t1GetResponse set to false.
 * Runs in a JVM of its own, the provider reading the two properties once.
 */
@Tag("pcsc")
@Tag("own-jvm")
class ProviderDefaultsTest {
    private static final String JAVA_SELECT = "00A4040007A0000003120202";
    private static VirtualReader reader;

    @BeforeAll
    static void openReader() throws Exception {
        assertNull(System.getProperty("sun.security.smartcardio.t1GetResponse"));
        reader = VirtualReader.open(0);
    }

    @AfterAll
    static void closeReader() throws Exception {
        reader.close();
    }

    @ParameterizedTest(name = "{0}: {1} answered {2}")
    @CsvSource({
        // GET RESPONSE in the class of the command: 80, where the library would send 00.
        "T=1, 80CA9F7F00, 6110, 80C0000010",
        // The command again with the Le the card asked for...
        "T=1, 00B0000010, 6C08, 00B0000008",
        // ...also where the last byte is no Le: here the last byte of the AID.
        "T=1, 00A4040007A0000003120202, 6C10, 00A4040007A0000003120210",
        "T=0, 80CA9F7F00, 6110, 80C0000010",
        "T=0, 00B0000010, 6C08, 00B0000008",
        "T=0, 00A4040007A0000003120202, 6C10, 00A4040007A0000003120210",
    })
    void theProviderSendsCommandsOfItsOwnOn61xxAnd6Cxx(String protocol, String command,
                                                      String answer, String added)
            throws Exception {
        // The Vuvizoduv card offers T=0 beside T=1.
        reader.insert("Vuvizoduv");
        reader.answer(command, answer);
        Card card = reader.connect(protocol);
        assertEquals(protocol, card.getProtocol());
        SenderProbe.exchange(card, Hex.bytes(command), 258);
        reader.disconnect();
        assertEquals(List.of(command, added), reader.transcript());
    }

    @Test
    void aVuvizoduvTokenFailsWhereTheProviderFetchesALongAnswerItself() throws Exception {
        WalkFamily walking = WalkFamilies.forCard("Vuvizoduv").orElseThrow();
        reader.insert("Vuvizoduv");
        assertThrows(IOException.class,
                     () -> ProviderWalk.walk(Deliverable.CORVEX_J6CF, walking, reader.source()));
        reader.disconnect();
        // GET RESPONSE in the class of the command, which the library never sends.
        assertTrue(reader.transcript().stream().anyMatch(c -> c.startsWith("80C00000")));
    }

    @Test
    void theProvidersOwnAnswerTo6CxxOverwritesTheLastByteOfTheJavaAid() throws Exception {
        reader.insert("Java");
        reader.wantLeOnSelect("A0000003120202", 0x10);
        Card card = reader.connect("*");
        Expect.cardError(0xFFFF, () -> CorvexJ6CF.createToken(card));
        List<String> received = reader.transcript();
        int select = received.indexOf(JAVA_SELECT);
        // The provider sent the SELECT again at once, its last byte now the Le the card wanted.
        assertEquals("00A4040007A0000003120210", received.get(select + 1));
    }
}
