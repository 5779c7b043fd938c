package apdutest.bridge;

import static apdutest.bridge.Commands.GET_CHIP_DATA;
import static apdutest.bridge.Commands.SELECT_JAVA;
import static apdutest.bridge.Commands.SELECT_JAVA_MANAGER;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;

import apdutest.cards.Hex;
import apdutest.cards.SimulatedCard;
import java.io.FileNotFoundException;
import java.util.concurrent.atomic.AtomicInteger;
import javax.smartcardio.CardException;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * Java tokens pass the model gate only with a card manager below version 9 and a chip that is
 * neither of the two refused ones, identified by a chip-data exchange that worked.
 */
abstract class ModelGateTest extends DeliverableSuite {
    /** The refused chips of this build: fabricator, IC type, operating system. */
    private static final String REFUSED_CHIP_1 = "DEC00001DEC1";
    private static final String REFUSED_CHIP_2 = "DEC00002DEC2";

    ModelGateTest(Deliverable corvex) {
        super(corvex);
    }

    private static SimulatedCard javaCard(int managerVersion) {
        SimulatedCard card = new SimulatedCard("Java");
        card.setManagerVersion(managerVersion);
        return card;
    }

    /** Answers the n-th GET DATA of the chip data (1: the version read, 2: the chip check). */
    private static SimulatedCard.Interceptor onChipData(int occurrence,
                                                        SimulatedCard.Interceptor answer) {
        AtomicInteger seen = new AtomicInteger();
        return command -> {
            if (Hex.text(command).equals(GET_CHIP_DATA) && seen.incrementAndGet() == occurrence) {
                return answer.answer(command);
            }
            return null;
        };
    }

    private void opens(SimulatedCard card) throws Exception {
        long handle = corvex.createToken(card);
        assertNotEquals(0L, handle);
        java.util.List<String> sent = card.transcript();
        assertEquals(SELECT_JAVA, sent.get(sent.size() - 1));
        corvex.destroyToken(card, handle);
    }

    @ParameterizedTest
    @ValueSource(ints = {0, 5, 8})
    void managersBelowVersionNinePassToTheChipCheck(int version) throws Exception {
        try (SimulatedCard card = javaCard(version)) {
            opens(card);
            java.util.List<String> sent = card.transcript();
            assertEquals(java.util.List.of(SELECT_JAVA_MANAGER, GET_CHIP_DATA, GET_CHIP_DATA,
                                           SELECT_JAVA),
                         sent.subList(sent.size() - 4, sent.size()));
        }
    }

    @ParameterizedTest
    @ValueSource(ints = {9, 10, 0x7F, 0x80, 0xFF})
    void managersOfVersionNineOrMoreAreRefusedBeforeTheChipCheck(int version) {
        try (SimulatedCard card = javaCard(version)) {
            Expect.unknownError(corvex, () -> corvex.createToken(card));
            java.util.List<String> sent = card.transcript();
            assertEquals(java.util.List.of(SELECT_JAVA_MANAGER, GET_CHIP_DATA),
                         sent.subList(sent.size() - 2, sent.size()));
        }
    }

    @ParameterizedTest
    @ValueSource(strings = {REFUSED_CHIP_1, REFUSED_CHIP_2})
    void refusedChipsAreTurnedAway(String chip) {
        try (SimulatedCard card = javaCard(8)) {
            card.setChipData(Hex.bytes(chip));
            Expect.unknownError(corvex, () -> corvex.createToken(card));
        }
    }

    @ParameterizedTest
    @ValueSource(strings = {"DEC00001DEC2", "DEC00002DEC1", "DEC10001DEC1", "000000000000"})
    void chipsThatDifferInAnyByteAreAccepted(String chip) throws Exception {
        try (SimulatedCard card = javaCard(8)) {
            card.setChipData(Hex.bytes(chip));
            opens(card);
        }
    }

    @Test
    void aChipAnswerOfOnlyAStatusWordMatchesNoChip() throws Exception {
        try (SimulatedCard card = javaCard(8)) {
            card.intercept(onChipData(2, command -> Hex.bytes("6A88")));
            opens(card);
        }
    }

    @Test
    void aChipAnswerTooShortToHoldTheSignatureMatchesNoChip() throws Exception {
        try (SimulatedCard card = javaCard(8)) {
            // Eight bytes, status word included: the signature would need a ninth.
            card.intercept(onChipData(2, command -> Hex.bytes("9F7F06DEC00001DE")));
            opens(card);
        }
    }

    @Test
    void theSignatureIsReadWhateverTheStatusWord() {
        try (SimulatedCard card = javaCard(8)) {
            card.intercept(onChipData(2, command -> Hex.bytes("9F7F06" + REFUSED_CHIP_2 + "6A88")));
            Expect.unknownError(corvex, () -> corvex.createToken(card));
        }
    }

    @Test
    void aChipDataExchangeThatThrowsRefusesTheToken() {
        try (SimulatedCard card = javaCard(8)) {
            card.intercept(onChipData(2, command -> {
                throw new CardException("card removed");
            }));
            Expect.unknownError(corvex, () -> corvex.createToken(card));
        }
    }

    @Test
    void aChipDataExchangeWhoseChannelFailsRefusesTheToken() {
        try (SimulatedCard card = javaCard(8)) {
            card.intercept(onChipData(2, command -> {
                throw new IllegalStateException("reader gone");
            }));
            Expect.unknownError(corvex, () -> corvex.createToken(card));
        }
    }

    @Test
    void aFailingVersionReadIsReportedByItsCode() {
        try (SimulatedCard card = javaCard(8)) {
            card.intercept(onChipData(1, command -> Hex.bytes("6A82")));
            Expect.fails(FileNotFoundException.class, "File not found",
                         () -> corvex.createToken(card));
        }
    }

    @Test
    void aVersionRecordTooShortIsAMalformedAnswer() {
        try (SimulatedCard card = javaCard(8)) {
            card.intercept(onChipData(1, command -> Hex.bytes("9F7F0001029000")));
            Expect.cardError(0x6281, () -> corvex.createToken(card));
        }
    }

    /**
     * The version is read from answer bytes 11 and 12, which are data only when 13 data bytes
     * precede the status word: a shorter record would hand out SW1 SW2 as the version (13
     * bytes in all: 90 00, a version below 9; 14 bytes: the data byte and 90, refused).
     */
    @ParameterizedTest
    @ValueSource(strings = {"9F7F0A01020304050607089000", "9F7F0A0102030405060708099000"})
    void aVersionRecordWhoseStatusWordWouldBeTheVersionIsMalformed(String record) {
        try (SimulatedCard card = javaCard(8)) {
            card.intercept(onChipData(1, command -> Hex.bytes(record)));
            Expect.cardError(0x6281, () -> corvex.createToken(card));
        }
    }

    @Test
    void thirteenDataBytesHoldTheVersion() throws Exception {
        try (SimulatedCard card = javaCard(8)) {
            card.intercept(onChipData(1, command -> Hex.bytes("9F7F0C01020304050607080A089000")));
            opens(card);
        }
        try (SimulatedCard card = javaCard(8)) {
            card.intercept(onChipData(1, command -> Hex.bytes("9F7F0C01020304050607080A099000")));
            Expect.unknownError(corvex, () -> corvex.createToken(card));
        }
    }

    /** The gate over the card manager of plain and FIPS Java cards; a token past it works. */
    @ParameterizedTest
    @ValueSource(strings = {"Java", "JavaFips"})
    void versionEightPassesAndNineIsRefusedOnEveryJavaCard(String family) throws Exception {
        try (SimulatedCard card = new SimulatedCard(family)) {
            card.setManagerVersion(8);
            long handle = corvex.createToken(card);
            assertEquals("4a\\41\\56\\41\\0\\0\\12\\34\\", corvex.getTokenSerial(card, handle));
            corvex.Login(card, handle, "1234".toCharArray());
            corvex.destroyToken(card, handle);
        }
        try (SimulatedCard card = new SimulatedCard(family)) {
            card.setManagerVersion(9);
            Expect.unknownError(corvex, () -> corvex.createToken(card));
        }
        try (SimulatedCard card = new SimulatedCard(family)) {
            card.setManagerVersion(8);
            card.setChipData(Hex.bytes(REFUSED_CHIP_1));
            Expect.unknownError(corvex, () -> corvex.createToken(card));
        }
    }

    @Test
    void aCardManagerThatCannotBeSelectedIsReportedByItsCode() {
        try (SimulatedCard card = javaCard(8)) {
            card.intercept(command -> Hex.text(command).equals(SELECT_JAVA_MANAGER)
                                          ? Hex.bytes("6A82") : null);
            Expect.fails(FileNotFoundException.class, "File not found",
                         () -> corvex.createToken(card));
        }
    }

    @Test
    void theGateAppliesOnlyWhenJavaIsTheFirstAppletFound() throws Exception {
        try (SimulatedCard card = new SimulatedCard("DataStore").with("Java")) {
            card.setManagerVersion(9);
            long handle = corvex.createToken(card);
            for (String sent : card.transcript()) {
                assertNotEquals(GET_CHIP_DATA, sent);
            }
            corvex.destroyToken(card, handle);
        }
    }
}
