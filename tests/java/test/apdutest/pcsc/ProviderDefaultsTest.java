package apdutest.pcsc;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;

import apdutest.bridge.Expect;
import java.util.List;
import javax.smartcardio.Card;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;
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
    private static EmulatorControl control;
    private static VirtualReader reader;

    @BeforeAll
    static void openReader() throws Exception {
        assertNull(System.getProperty("sun.security.smartcardio.t1GetResponse"));
        control = EmulatorControl.connect();
        reader = new VirtualReader(control, 0);
    }

    @AfterAll
    static void closeReader() throws Exception {
        reader.close();
        control.close();
    }

    @Test
    void theProvidersOwnAnswerTo6CxxOverwritesTheLastByteOfTheJavaAid() throws Exception {
        reader.insert("Java");
        control.wantLeOnSelect(0, "A0000003120202", 0x10);
        Card card = reader.connect("*");
        Expect.cardError(0xFFFF, () -> CorvexJ6CF.createToken(card));
        List<String> received = reader.transcript();
        int select = received.indexOf(JAVA_SELECT);
        // The provider sent the SELECT again at once, its last byte now the Le the card wanted.
        assertEquals("00A4040007A0000003120210", received.get(select + 1));
    }
}
