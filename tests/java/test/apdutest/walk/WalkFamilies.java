package apdutest.walk;

import apdutest.cards.SimulatedCard;
import java.io.IOException;
import java.util.List;
import java.util.Optional;

/** The families that walk the provider's way through both libraries (ProviderWalkTest). */
public final class WalkFamilies {
    private WalkFamilies() {}

    /*
     * To add a family: append ONE entry below, naming the family of its simulated card (as
     * SimulatedCard knows it), the user PIN the card starts with and a new one, and whatever
     * differs from the defaults of WalkFamily: the error getDirList gives on a blank card
     * (FileNotFoundException "File not found" by default), the failure of closeDir(true) on a
     * container that still holds files when the family refuses that, the serial number, a
     * wrong PIN when "0000" does not suit, and checks of the family's own at a step of the
     * walk (also(Step, check)). ProviderWalkTest, ProbeTest and ThreadsTest pick it up, for
     * both libraries: a check sees the card (its transcript), whichever library went to it.
     */
    public static final List<WalkFamily> ALL = List.of(
        WalkFamily.of("DataStore")
            .pins("1234", "5678")
            .refusesRemovingNonEmptyDir(IOException.class, "Smart card error with code 0x6900")
            .serial("10\\32\\54\\76\\98\\ba\\dc\\fe\\"),
        WalkFamily.of("Vuvizoduv")
            .pins("1234", "5678")
            .serial("0\\0\\1\\7a\\2b\\3c\\4d\\5e\\"),
        // A ticket for both credentials stands in for the PIN until the PIN changes.
        WalkFamily.of("Vuvizoduv")
            .named("Vuvizoduv, ticket in place of the PIN")
            .pins(SimulatedCard.vuvizoduvTicket(0x25, "1234"), "5678"),
        WalkFamily.of("Gost")
            .pins("123456", "7654321")
            .refusesRemovingNonEmptyDir(IOException.class, "Smart card error with code 0x6900")
            .serial("47\\4f\\53\\54\\0\\0\\1\\2\\")
            .also(WalkFamily.Step.STORED, GostWalk::extendedSetReachedTheCardUnchanged),
        WalkFamily.of("Gost2")
            .pins("123456", "7654321")
            .wrongPin("000000")
            .refusesRemovingNonEmptyDir(IOException.class, "Smart card error with code 0x6900")
            .serial("47\\32\\0\\0\\0\\0\\3\\4\\"),
        javaFamily("Java", "800F0011", 1),
        javaFamily("JavaFips", "840F", 15),
        javaFamily("Minsa", "80180011", 1),
        javaFamily("MinsaFips", "8418", 15),
        velt("Velt16", "00240181", 1),
        velt("Velt32", "00240181", 1),
        velt("Velt42", "90240081", 1),
        velt("Velt42b", "90240081", 1),
        velt("Velt42Fips", "9C24", 9));

    /**
     * The Java and Minsa cards, plain and FIPS: the PIN change sends the new key once in plain
     * (80 0F or 80 18 to reference 11), or fifteen times under secure messaging (84 0F or
     * 84 18) on a FIPS card.
     */
    private static WalkFamily javaFamily(String card, String keySet, int keySets) {
        return WalkFamily.of(card)
            .pins("1234", "5678")
            .refusesRemovingNonEmptyDir(IOException.class, "Smart card error with code 0x6900")
            .serial("4a\\41\\56\\41\\0\\0\\12\\34\\")
            .also(WalkFamily.Step.PIN_CHANGED, (simulated, handle) -> {
                // Secured commands carry a one-byte Lc with a two-byte Le: they travel raw.
                long sent = simulated.transcript().stream()
                    .filter(c -> c.startsWith(keySet) || c.startsWith("raw " + keySet)).count();
                org.junit.jupiter.api.Assertions.assertEquals(keySets, sent, "key sets " + keySet);
            });
    }

    /**
     * A Velt card of any model; the card refuses to delete a directory that holds files. The
     * PIN change sends the new key once in plain (00 24 on the first generation, 90 24 on
     * Velt4 cards), or on a FIPS card nine times under secure messaging (9C 24), three keys
     * at each of its three stages.
     */
    private static WalkFamily velt(String card, String keySet, int keySets) {
        return WalkFamily.of(card)
            .pins("1234", "5678")
            .refusesRemovingNonEmptyDir(IOException.class, "Smart card error with code 0x6900")
            .serial("12\\34\\56\\78\\9a\\bc\\")
            .also(WalkFamily.Step.PIN_CHANGED, (simulated, handle) -> {
                long sent = simulated.transcript().stream()
                    .filter(c -> c.startsWith(keySet) || c.startsWith("raw " + keySet)).count();
                org.junit.jupiter.api.Assertions.assertEquals(keySets, sent, "key sets " + keySet);
            });
    }

    /** The walk description of the simulated card's family, if that family walks. */
    public static Optional<WalkFamily> forCard(String cardFamily) {
        return ALL.stream().filter(f -> f.cardFamily.equals(cardFamily)).findFirst();
    }
}
