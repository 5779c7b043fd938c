package apdutest.pcsc;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import apdutest.bridge.Deliverable;
import apdutest.cards.Hex;
import apdutest.cards.SimulatedCard;
import apdutest.probe.SenderProbe;
import apdutest.walk.ProviderWalk;
import apdutest.walk.WalkFamilies;
import apdutest.walk.WalkFamily;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashSet;
import java.util.List;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import java.util.function.Predicate;
import java.util.stream.Stream;
import javax.smartcardio.Card;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.MethodSource;
import ru.brennic.quorvel.morvane.rvk.j6cf.CorvexJ6CF;

/**
 * What only a real PC/SC stack shows: status words that javax.smartcardio's provider would
 * answer itself (61xx, 6Cxx), command forms it must carry as they are, and two readers used
 * at once. The JVM runs with the deployment's settings (t0GetResponse and t1GetResponse
 * false), so every status word reaches the library.
 */
@Tag("pcsc")
class PcscCasesTest {
    private static final Deliverable J6CF = Deliverable.CORVEX_J6CF;
    private static final String JAVA_AID = "A0000003120202";
    private static final String JAVA_SELECT = "00A4040007" + JAVA_AID;
    private static final String GET_RESPONSE = "00C00000";
    /** More containers than any listing needs to outgrow one short answer. */
    private static final int MOST_CONTAINERS = 200;

    private static VirtualReader first;
    private static VirtualReader second;

    @BeforeAll
    static void openReaders() throws Exception {
        first = VirtualReader.open(0);
        second = VirtualReader.open(1);
    }

    @AfterAll
    static void closeReaders() throws Exception {
        first.close();
        second.close();
    }

    /** A token logged in on the family's card. */
    private static long loggedIn(WalkFamily family, Card card) throws Exception {
        long handle = CorvexJ6CF.createToken(card);
        CorvexJ6CF.Login(card, handle, family.userPin().toCharArray());
        return handle;
    }

    private static void addContainer(Card card, long handle, int number) throws Exception {
        CorvexJ6CF.openDir(card, handle, Integer.toHexString(number), true);
        CorvexJ6CF.closeDir(card, handle, false);
    }

    /** How many containers make the listing come back through GET RESPONSE on a stand-in. */
    private static int containersForALongListing(WalkFamily family) throws Exception {
        try (SimulatedCard card = new SimulatedCard(family.cardFamily)) {
            long handle = loggedIn(family, card);
            for (int count = 1; count <= MOST_CONTAINERS; count++) {
                addContainer(card, handle, count);
                card.clearTranscript();
                ProviderWalk.listed(J6CF, card, handle);
                if (Transcripts.of(card).stream().anyMatch(c -> c.startsWith(GET_RESPONSE))) {
                    return count;
                }
            }
        }
        throw new AssertionError("no listing of up to " + MOST_CONTAINERS + " containers is long");
    }

    /** Containers 1 to count (hex names), then the listing of them all. */
    private static void containersThenListing(WalkFamily family, Card card, int count)
            throws Exception {
        long handle = loggedIn(family, card);
        List<String> names = new ArrayList<>();
        for (int i = 1; i <= count; i++) {
            addContainer(card, handle, i);
            names.add(Integer.toHexString(i));
        }
        List<String> listed = ProviderWalk.listed(J6CF, card, handle);
        assertEquals(new HashSet<>(names), new HashSet<>(listed));
        CorvexJ6CF.destroyToken(card, handle);
    }

    @Test
    void aLongVuvizoduvListingComesBackThroughTheLibrarysGetResponse() throws Exception {
        WalkFamily family = WalkFamilies.forCard("Vuvizoduv").orElseThrow();
        int count = containersForALongListing(family);
        List<List<String>> standIns = new ArrayList<>();
        for (int run = 0; run < 2; run++) {
            try (SimulatedCard card = new SimulatedCard(family.cardFamily)) {
                containersThenListing(family, card, count);
                standIns.add(Transcripts.of(card));
            }
        }
        first.insert(family.cardFamily);
        containersThenListing(family, first.connect("*"), count);
        first.disconnect();
        List<String> received = first.transcript();

        Transcripts.assertSameCommands(standIns.get(0), standIns.get(1), received);
        assertTrue(received.stream().anyMatch(c -> c.startsWith(GET_RESPONSE)),
                   "the listing came back without GET RESPONSE");
    }

    @Test
    void aJavaSelectAnswered6CxxGoesAgainWithTheLeTheCardAsksFor() throws Exception {
        List<List<String>> standIns = new ArrayList<>();
        for (int run = 0; run < 2; run++) {
            try (SimulatedCard card = new SimulatedCard("Java")) {
                card.intercept(command -> Hex.text(command).equals(JAVA_SELECT)
                                              ? Hex.bytes("6C10") : null);
                CorvexJ6CF.destroyToken(card, CorvexJ6CF.createToken(card));
                standIns.add(Transcripts.of(card));
            }
        }
        first.insert("Java");
        first.wantLeOnSelect(JAVA_AID, 0x10);
        Card card = first.connect("*");
        long handle = CorvexJ6CF.createToken(card);
        assertNotEquals(0L, handle);
        CorvexJ6CF.destroyToken(card, handle);
        first.disconnect();
        List<String> received = first.transcript();

        Transcripts.assertSameCommands(standIns.get(0), standIns.get(1), received);
        int select = received.indexOf(JAVA_SELECT);
        assertTrue(select >= 0, "no SELECT of the Java applet");
        assertEquals(JAVA_SELECT + "10", received.get(select + 1));
    }

    /**
     * Every card but Karo's, which neither library probes: pcscd finds no protocol it can
     * agree on in that ATR (TA2 in specific mode beside T=15) and refuses to connect.
     */
    static Stream<String> cardFamilies() {
        return Arrays.stream(SimulatedCard.families()).filter(f -> !f.equals("Karo"));
    }

    /** Velt tokens are known by their ATR alone: pcscd must pass it on as it is. */
    @ParameterizedTest(name = "{0}")
    @MethodSource("cardFamilies")
    void everyCardReachesTheProviderWithItsOwnAtr(String family) throws Exception {
        String atr;
        try (SimulatedCard card = new SimulatedCard(family)) {
            atr = Hex.text(card.getATR().getBytes());
        }
        first.insert(family);
        Card card = first.connect("*");
        assertEquals(atr, Hex.text(card.getATR().getBytes()));
        first.disconnect();
    }

    @ParameterizedTest(name = "{0}: {1} answered {2}")
    @CsvSource({
        // More data waiting, and a wrong Le: the library decides what follows (the Java
        // applet's SELECT, whose last byte belongs to the AID, goes again with an Le). The
        // Vuvizoduv card offers T=0 beside T=1.
        "T=1, 80CA9F7F00, 6110",
        "T=1, 00B0000010, 6C08",
        "T=1, 00A4040007A0000003120202, 6C10",
        "T=0, 80CA9F7F00, 6110",
        "T=0, 00B0000010, 6C08",
        "T=0, 00A4040007A0000003120202, 6C10",
    })
    void statusWordsReachTheLibraryAsTheCardSentThem(String protocol, String command,
                                                     String answer) throws Exception {
        first.insert("Vuvizoduv");
        first.answer(command, answer);
        Card card = first.connect(protocol);
        assertEquals(protocol, card.getProtocol());
        SenderProbe.Result r = SenderProbe.exchange(card, Hex.bytes(command), 258);
        first.disconnect();
        assertEquals(-1L, r.raised, "the exchange raised");
        assertEquals(answer, Hex.text(r.answer));
        assertEquals(List.of(command), first.transcript());
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource({
        // A one-byte Lc followed by a two-byte Le, as the secure messaging of the Java and
        // Minsa families sends: the provider must neither refuse nor reshape it.
        "0CB0000004876543210020",
        "842000010831323334353637380020",
        "84D600000201020000",
    })
    void theSendersRawFormsReachTheCardByteForByte(String command) throws Exception {
        first.insert("DataStore");
        Card card = first.connect("*");
        SenderProbe.Result r = SenderProbe.exchange(card, Hex.bytes(command), 258);
        first.disconnect();
        assertEquals(-1L, r.raised, "the exchange raised");
        assertEquals(List.of(Hex.text(Hex.bytes(command))), first.transcript());
    }

    private static boolean extendedSetAttribute(String command) {
        return command.startsWith("80133000") && command.startsWith("00", 8);
    }

    /** A one-byte Lc, its data and a two-byte Le. */
    private static boolean shortLcLongLe(String command) {
        int length = command.length() / 2;
        return length > 7 && Integer.parseInt(command.substring(8, 10), 16) + 7 == length;
    }

    static Stream<Arguments> formsOfTheWalk() {
        Predicate<String> secured = PcscCasesTest::shortLcLongLe;
        return Stream.of(
            Arguments.of("Gost", "the extended SET ATTRIBUTE",
                         (Predicate<String>) PcscCasesTest::extendedSetAttribute),
            // Plain Java and Minsa cards walk without secure messaging; FIPS cards use it.
            Arguments.of("JavaFips", "secured commands", secured),
            Arguments.of("MinsaFips", "secured commands", secured));
    }

    @ParameterizedTest(name = "{0}: {1}")
    @MethodSource("formsOfTheWalk")
    void theWalksCommandFormsReachTheCardUnchanged(String cardFamily, String what,
                                                   Predicate<String> form) throws Exception {
        WalkFamily family = WalkFamilies.forCard(cardFamily).orElseThrow();
        Walks.Received received = Walks.onBoth(J6CF, family, first);
        long sent = received.standIn.stream().filter(form).count();
        assertTrue(sent > 0, "the walk sends no " + what);
        assertEquals(sent, received.reader.stream().filter(form).count(), what);
    }

    @Test
    void twoThreadsWalkOnTwoReadersAtOnce() throws Exception {
        WalkFamily[] families = {WalkFamilies.ALL.get(0), WalkFamilies.ALL.get(1)};
        VirtualReader[] readers = {first, second};
        Walks.Received[] expected = new Walks.Received[2];
        for (int i = 0; i < 2; i++) {
            expected[i] = Walks.onStandIns(J6CF, families[i]);
            readers[i].insert(families[i].cardFamily);
        }
        CyclicBarrier start = new CyclicBarrier(2);
        ExecutorService threads = Executors.newFixedThreadPool(2);
        try {
            List<Future<Void>> walks = new ArrayList<>();
            for (int i = 0; i < 2; i++) {
                final int slot = i;
                walks.add(threads.submit(() -> {
                    start.await(10, TimeUnit.SECONDS);
                    ProviderWalk.walk(J6CF, families[slot], readers[slot].source());
                    readers[slot].disconnect();
                    return null;
                }));
            }
            for (Future<Void> walk : walks) {
                walk.get(120, TimeUnit.SECONDS);
            }
        } finally {
            threads.shutdownNow();
        }
        for (int i = 0; i < 2; i++) {
            expected[i].check(readers[i].transcript());
        }
    }
}
