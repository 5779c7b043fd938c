package apdutest.walk;

import apdutest.cards.SimulatedCard;
import java.io.FileNotFoundException;
import java.util.ArrayList;
import java.util.EnumMap;
import java.util.List;
import java.util.Map;

/**
 * What the provider's walk needs to know of one applet family: its simulated card, the
 * container and PINs to use, and where the family's answers differ from family to family.
 * Made with {@link #of} and the setters below, which return the description itself.
 */
public final class WalkFamily {
    /** A container name every family accepts: DataStore tokens keep only CC00 to CC24. */
    public static final String SHARED_CONTAINER = "cc01";

    /** Points of the walk at which a family may check more of its own. */
    public enum Step {
        /** Token created and logged in, before anything is stored. */
        OPENED,
        /** The container and its seven files stored, the token still open. */
        STORED,
        /** A new token on the same card has read every file back. */
        REOPENED,
        /** The PIN changed and the new one logged in. */
        PIN_CHANGED,
        /** The container removed. */
        EMPTIED,
    }

    /** A family's own check at one step of the walk. */
    @FunctionalInterface
    public interface Check {
        void run(SimulatedCard card, long handle) throws Exception;
    }

    /** An exception as the provider sees it: its exact class and message. */
    public static final class Failure {
        public final Class<? extends Throwable> type;
        public final String message;

        public Failure(Class<? extends Throwable> type, String message) {
            this.type = type;
            this.message = message;
        }

        @Override
        public String toString() {
            return type.getSimpleName() + " \"" + message + "\"";
        }
    }

    public final String cardFamily;
    String name;
    String container = SHARED_CONTAINER;
    String userPin;
    String newPin;
    String wrongPin = "0000";
    Failure blankDirList = new Failure(FileNotFoundException.class, "File not found");
    Failure nonEmptyRemoval;
    String serial;
    int wrongTriesBound = 20;
    final Map<Step, List<Check>> checks = new EnumMap<>(Step.class);

    private WalkFamily(String cardFamily) {
        this.cardFamily = cardFamily;
        this.name = cardFamily;
    }

    /** The family of the simulated card that {@code new SimulatedCard(cardFamily)} makes. */
    public static WalkFamily of(String cardFamily) {
        return new WalkFamily(cardFamily);
    }

    /** A name of its own for a second walk on the same family's card. */
    public WalkFamily named(String walkName) {
        this.name = walkName;
        return this;
    }

    /** The user PIN the card starts with, and the one the walk changes it to. */
    public WalkFamily pins(String user, String changed) {
        this.userPin = user;
        this.newPin = changed;
        return this;
    }

    /** A PIN the card refuses (of a length the family accepts); "0000" by default. */
    public WalkFamily wrongPin(String pin) {
        this.wrongPin = pin;
        return this;
    }

    /** Another container than {@link #SHARED_CONTAINER}. */
    public WalkFamily container(String name) {
        this.container = name;
        return this;
    }

    /** getDirList on a blank card; FileNotFoundException "File not found" by default. */
    public WalkFamily blankDirList(Class<? extends Throwable> type, String message) {
        this.blankDirList = new Failure(type, message);
        return this;
    }

    /** The family refuses to remove a directory that still holds files, with this failure. */
    public WalkFamily refusesRemovingNonEmptyDir(Class<? extends Throwable> type, String message) {
        this.nonEmptyRemoval = new Failure(type, message);
        return this;
    }

    /** The serial number getTokenSerial gives for the simulated card. */
    public WalkFamily serial(String text) {
        this.serial = text;
        return this;
    }

    /** At most this many wrong PINs until the card blocks the PIN; 20 by default. */
    public WalkFamily wrongTriesBound(int tries) {
        this.wrongTriesBound = tries;
        return this;
    }

    /** A check of the family's own at a step of the walk. */
    public WalkFamily also(Step step, Check check) {
        checks.computeIfAbsent(step, s -> new ArrayList<>()).add(check);
        return this;
    }

    public String container() {
        return container;
    }

    public String userPin() {
        return userPin;
    }

    public String newPin() {
        return newPin;
    }

    public Failure blankDirListFailure() {
        return blankDirList;
    }

    @Override
    public String toString() {
        return name;
    }
}
