package apdutest.demo;

import apdutest.bridge.Deliverable;
import apdutest.cards.Hex;
import apdutest.cards.SimulatedCard;
import apdutest.walk.WalkFamilies;
import apdutest.walk.WalkFamily;
import java.util.List;
import javax.smartcardio.Card;
import javax.smartcardio.CardTerminal;
import javax.smartcardio.CardTerminals;
import javax.smartcardio.TerminalFactory;

/**
 * Opens a token through one of the two libraries and walks its thirteen native methods as a
 * provider would, printing what each returns. The second argument names the library,
 * CorvexJ6CF (the default) or Corvex, which reaches the card through an OpenCard Framework card
 * service over it. It uses the first card in a PC/SC reader when there is one, otherwise a
 * simulated card of the family named by the first argument (Java when none).
 *
 * On a real card the steps that change it (container creation and removal, file writes, PIN
 * login and change) run only when the environment says so: DEMO_PIN for the login,
 * DEMO_NEW_PIN as well for the PIN change (changed and changed back), DEMO_WRITE=1 for the
 * container steps, which use the container of the provider's walk (CC01, a name every family
 * accepts) and remove it at the end; a card that already holds that container is left alone.
 * On a simulated card the PINs are those of the family's walk description; so they are on the
 * card in the card emulator's reader (scripts/demo.sh --pcsc), whose family the system
 * property apdutest.pcsc.family names.
 */
public final class Demo {
    private static final String CONTAINER = WalkFamily.SHARED_CONTAINER;
    private static final int HEADER_FILE = 0xF003;

    /** One native call whose result is printed. */
    @FunctionalInterface
    private interface Step {
        Object run() throws Exception;
    }

    private Demo() {}

    public static void main(String[] args) throws Exception {
        String family = args.length > 0 ? args[0] : "Java";
        Deliverable corvex = Deliverable.named(args.length > 1 ? args[1] : "CorvexJ6CF");
        System.out.println("Library " + corvex);
        Card reader = readerCard();
        if (reader != null) {
            String emulated = System.getProperty("apdutest.pcsc.family");
            try {
                if (emulated != null) {
                    System.out.println("  (the card emulator's simulated " + emulated + " card)");
                    walk(corvex, reader, false, WalkFamilies.forCard(emulated).orElse(null));
                } else {
                    walk(corvex, reader, true, null);
                }
            } finally {
                reader.disconnect(false);
            }
            return;
        }
        try (SimulatedCard card = new SimulatedCard(family)) {
            System.out.println("Simulated " + family + " card, ATR "
                               + Hex.text(card.getATR().getBytes()));
            walk(corvex, card, false, WalkFamilies.forCard(family).orElse(null));
        }
    }

    /** The card in the first reader that holds one, or null without PC/SC, reader or card. */
    private static Card readerCard() {
        try {
            TerminalFactory factory = TerminalFactory.getDefault();
            List<CardTerminal> present = factory.terminals().list(CardTerminals.State.CARD_PRESENT);
            if (present.isEmpty()) {
                System.out.println("No card in a PC/SC reader: using a simulated card.");
                return null;
            }
            CardTerminal terminal = present.get(0);
            Card card = terminal.connect("*");
            System.out.println("Card in reader \"" + terminal.getName() + "\", ATR "
                               + Hex.text(card.getATR().getBytes()));
            return card;
        } catch (Exception | LinkageError e) {
            System.out.println("PC/SC not available (" + e + "): using a simulated card.");
            return null;
        }
    }

    private static void walk(Deliverable corvex, Card card, boolean real, WalkFamily simulated) {
        String pin = real ? System.getenv("DEMO_PIN")
                          : simulated != null ? simulated.userPin() : "1234";
        String newPin = real ? System.getenv("DEMO_NEW_PIN")
                             : simulated != null ? simulated.newPin() : "5678";
        boolean write = !real || "1".equals(System.getenv("DEMO_WRITE"));

        Object created = show("createToken(card)", () -> corvex.createToken(card));
        if (!(created instanceof Long)) {
            return;
        }
        long handle = (Long) created;
        show("getTokenSerial(card, handle)", () -> corvex.getTokenSerial(card, handle));
        if (pin != null) {
            show("Login(card, handle, pin)", () -> {
                corvex.Login(card, handle, pin.toCharArray());
                return null;
            });
        } else {
            skipped("Login", "set DEMO_PIN");
        }
        Object listed = show("getDirList(card, handle)", () -> corvex.getDirList(card, handle));
        if (real && write && listed instanceof String
            && java.util.Arrays.asList(((String) listed).split("\\\\")).contains(CONTAINER)) {
            // The demo removes what it creates: a container it did not create stays untouched.
            System.out.println("  container " + CONTAINER + " exists on this card: left alone");
            write = false;
        }
        if (write) {
            show("openDir(card, handle, \"" + CONTAINER + "\", true)", () -> {
                corvex.openDir(card, handle, CONTAINER, true);
                return null;
            });
            byte[] data = "demo container header".getBytes(java.nio.charset.StandardCharsets.US_ASCII);
            show("storeFile(card, handle, 0xF003, 21 bytes, false)", () -> {
                corvex.storeFile(card, handle, HEADER_FILE, data, false);
                return null;
            });
            show("getFileSize(card, handle, 0xF003)",
                 () -> corvex.getFileSize(card, handle, HEADER_FILE));
            byte[] buffer = new byte[4];
            show("readFile(card, handle, 0xF003, 0, byte[4])", () -> {
                corvex.readFile(card, handle, HEADER_FILE, 0, buffer);
                return Hex.text(buffer);
            });
            show("deleteFile(card, handle, 0xF003)", () -> {
                corvex.deleteFile(card, handle, HEADER_FILE);
                return null;
            });
            show("closeDir(card, handle, true)", () -> {
                corvex.closeDir(card, handle, true);
                return null;
            });
        } else {
            for (String step : new String[] {"openDir", "storeFile", "getFileSize", "readFile",
                                             "deleteFile", "closeDir"}) {
                skipped(step, "set DEMO_WRITE=1");
            }
        }
        if (pin != null && newPin != null) {
            show("changePin(card, handle, pin, newPin)", () -> {
                corvex.changePin(card, handle, pin.toCharArray(), newPin.toCharArray());
                return null;
            });
            show("changePin(card, handle, newPin, pin)", () -> {
                corvex.changePin(card, handle, newPin.toCharArray(), pin.toCharArray());
                return null;
            });
        } else {
            skipped("changePin", "set DEMO_PIN and DEMO_NEW_PIN");
        }
        show("Logout(card, handle)", () -> {
            corvex.Logout(card, handle);
            return null;
        });
        show("destroyToken(card, handle)", () -> {
            corvex.destroyToken(card, handle);
            return null;
        });
    }

    private static Object show(String call, Step step) {
        String shown;
        Object result = null;
        try {
            result = step.run();
            if (result == null) {
                shown = "ok";
            } else if (result instanceof Long) {
                shown = "handle 0x" + Long.toHexString((Long) result);
            } else if (result instanceof String) {
                shown = "\"" + result + "\"";
            } else {
                shown = String.valueOf(result);
            }
        } catch (Exception e) {
            shown = e.getClass().getName() + ": " + e.getMessage();
        }
        System.out.printf("  %-50s -> %s%n", call, shown);
        return result;
    }

    private static void skipped(String call, String how) {
        System.out.printf("  %-50s -> skipped on a real card (%s)%n", call, how);
    }
}
